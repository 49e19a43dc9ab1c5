// A QSettings value streamed as a variant is read in memory in proportion to its bytes: counts of billions of items
// followed by one, a nesting of a million lists, read to what they hold; real values as QDataStream writes them read
// back whole, the fixed-size types of no text stepped over exactly.
#include <string>

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <gtest/gtest.h>

#include "sim/streamed_variant.h"

namespace streamed_variant_test {

using velmora::sim::streamed_variant;

const QString NAME = QStringLiteral("LEFÈVRE-DUPRÉ");

// The bytes `write` puts in a stream of `version`.
template <typename Write> std::string stream_of(QDataStream::Version version, Write write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    write(stream);
    return bytes.toStdString();
}

// The Qt 4.0 type ids QSettings' "@Variant(...)" is written with.
constexpr quint32 MAP = 8;
constexpr quint32 LIST = 9;
constexpr quint32 STRING = 10;
constexpr quint32 STRING_LIST = 11;

TEST(StreamedVariant, CountsBeyondTheBytesAreReadToTheItemsThereAre)
{
    // A count of billions (QDataStream would make room for them all: tens of gigabytes) with one item after it.
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a list",
         stream_of(QDataStream::Qt_4_0, [](QDataStream& s) { s << LIST << quint32 {0x7FFFFFFF} << QVariant(NAME); })},
        {"a map",
         stream_of(
             QDataStream::Qt_4_0,
             [](QDataStream& s) { s << MAP << quint32 {0xFFFFFFF0} << QStringLiteral("nom") << QVariant(NAME); })},
        {"a string list",
         stream_of(QDataStream::Qt_4_0, [](QDataStream& s) { s << STRING_LIST << quint32 {0xFFFFFFFF} << NAME; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariant value = streamed_variant(c.bytes, QDataStream::Qt_4_0);
        const QVariantList items = value.toList();
        const QVariantMap entries = value.toMap();
        const QString found = !entries.isEmpty() ? entries.value(QStringLiteral("nom")).toString()
            : !items.isEmpty()                   ? items.front().toString()
                                                 : QString();
        EXPECT_EQ(found, NAME);
    }
}

TEST(StreamedVariant, StringLengthsBeyondTheBytesAndDeepNestingEndTheReading)
{
    const std::string long_string
        = stream_of(QDataStream::Qt_4_0, [](QDataStream& s) { s << STRING << quint32 {0xFFFFFFFE} << quint32 {0}; });
    EXPECT_FALSE(streamed_variant(long_string, QDataStream::Qt_4_0).isValid());

    // A million lists of one list: the first levels are read, the reading ends well before the stack would.
    const std::string nested = stream_of(QDataStream::Qt_4_0, [](QDataStream& s) {
        for (int level = 0; level < 1000000; ++level) {
            s << LIST << quint32 {1};
        }
    });
    const QVariant value = streamed_variant(nested, QDataStream::Qt_4_0);
    ASSERT_EQ(value.toList().size(), 1);
    EXPECT_EQ(value.toList().front().toList().size(), 1);
}

TEST(StreamedVariant, ValuesAsQDataStreamWritesThemAreReadBack)
{
    const QVariantMap texts {
        {QStringLiteral("nom"), NAME},
        {QStringLiteral("naissance"), QDate(1958, 2, 3)},
        {QStringLiteral("vue"), QDateTime(QDate(2026, 12, 30), QTime(8, 15))},
        {QStringLiteral("liste"),
         QVariantList {1, -2LL, 2.5, true, QByteArray("oct\xC3\xA9ts"), QStringList {NAME, QStringLiteral("b")},
                       QTime(8, 0), QVariant()}},
        {QStringLiteral("table"), QVariantHash {{QStringLiteral("prenom"), QStringLiteral("Hélène")}}},
    };
    for (const QDataStream::Version version : {QDataStream::Qt_4_0, QDataStream::Qt_5_6}) {
        SCOPED_TRACE(version);
        const QVariant read
            = streamed_variant(stream_of(version, [&](QDataStream& s) { s << QVariant(texts); }), version);
        const QVariantMap entries = read.toMap();
        EXPECT_EQ(entries.value(QStringLiteral("nom")), texts.value(QStringLiteral("nom")));
        EXPECT_EQ(entries.value(QStringLiteral("naissance")), texts.value(QStringLiteral("naissance")));
        EXPECT_EQ(entries.value(QStringLiteral("vue")).toDateTime(), texts.value(QStringLiteral("vue")).toDateTime());
        EXPECT_EQ(entries.value(QStringLiteral("liste")).toList(), texts.value(QStringLiteral("liste")).toList());
        EXPECT_EQ(entries.value(QStringLiteral("table")).toMap().value(QStringLiteral("prenom")),
                  QStringLiteral("Hélène"));

        // The types of no text are stepped over by their exact size: the name after each is read.
        const QVariantList others {QRect(1, 2, 3, 4),
                                   QRectF(1, 2, 3, 4),
                                   QSize(1, 2),
                                   QSizeF(1, 2),
                                   QLine(1, 2, 3, 4),
                                   QLineF(1, 2, 3, 4),
                                   QPoint(1, 2),
                                   QPointF(1, 2),
                                   QUuid::createUuid(),
                                   QUrl(QStringLiteral("https://example.org/a")),
                                   QLocale(QLocale::French)};
        QVariantList mixed;
        for (const QVariant& other : others) {
            mixed << other << NAME;
        }
        const QVariantList items
            = streamed_variant(stream_of(version, [&](QDataStream& s) { s << QVariant(mixed); }), version).toList();
        ASSERT_EQ(items.size(), mixed.size());
        for (qsizetype i = 1; i < items.size(); i += 2) {
            EXPECT_EQ(items[i].toString(), NAME) << "after " << others[i / 2].typeName();
        }
    }

    // A date and time in a time zone, and at an offset, as QSettings' "@DateTime(...)" streams them: their date, and
    // the zone stepped over exactly.
    for (const QDateTime& when : {QDateTime(QDate(1958, 2, 3), QTime(8, 0), QTimeZone("Europe/Paris")),
                                  QDateTime(QDate(1958, 2, 3), QTime(8, 0), Qt::OffsetFromUTC, 3600),
                                  QDateTime(QDate(1958, 2, 3), QTime(8, 0), QTimeZone(5400))}) {
        SCOPED_TRACE(when.toString(Qt::ISODate).toStdString());
        const std::string bytes = stream_of(QDataStream::Qt_5_6, [&](QDataStream& s) {
            s << QVariant(QVariantList {when, NAME});
        });
        const QVariantList items = streamed_variant(bytes, QDataStream::Qt_5_6).toList();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0].toDateTime().date(), QDate(1958, 2, 3));
        EXPECT_EQ(items[1].toString(), NAME);
    }
}

} // namespace streamed_variant_test
