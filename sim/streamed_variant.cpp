#include "sim/streamed_variant.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

namespace velmora::sim {

namespace {

constexpr int DEEPEST = 32;
// What QDataStream writes for a null string or byte array in place of its length.
constexpr quint32 NULL_LENGTH = 0xFFFFFFFFU;
// The fewest bytes a streamed variant takes (its type id), a string or a byte array (its length).
constexpr qint64 VARIANT_LEAST = 4;
constexpr qint64 STRING_LEAST = 4;
// Qt 4.0's streams number the types below Qt 5's: an id from 128 on is Qt 5's plus 97.
constexpr quint32 QT4_EXTENDED_FIRST = 128;
constexpr quint32 QT4_EXTENDED_SHIFT = 97;
constexpr quint32 QT4_GUI_FIRST = 64;
constexpr quint32 QT4_USER = 127;
constexpr quint32 QT5_USER = 1024;

// The types of no text stepped over, and the bytes each takes.
constexpr std::array<std::pair<int, qint64>, 9> STEPPED_OVER = {{
    {QMetaType::QRect, 16},
    {QMetaType::QRectF, 32},
    {QMetaType::QSize, 8},
    {QMetaType::QSizeF, 16},
    {QMetaType::QLine, 16},
    {QMetaType::QLineF, 32},
    {QMetaType::QPoint, 8},
    {QMetaType::QPointF, 16},
    {QMetaType::QUuid, 16},
}};

class BoundedReader {
public:
    BoundedReader(std::string_view data, QDataStream::Version version)
        : bytes_(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()))), stream_(bytes_)
    {
        stream_.setVersion(version);
    }

    QVariant variant(int depth)
    {
        quint32 id = 0;
        if (!read(id)) {
            return {};
        }
        if (version() < QDataStream::Qt_5_0) {
            if (id >= QT4_GUI_FIRST && id < QT4_USER) {
                return stop();
            }
            id = id >= QT4_EXTENDED_FIRST ? id - QT4_EXTENDED_SHIFT : id;
        }
        if (version() >= QDataStream::Qt_4_2) {
            qint8 is_null = 0;
            if (!read(is_null)) {
                return {};
            }
        }
        // A type of no number of its own is named: only the names of the types read here are read.
        if (id == user_type_id()) {
            const std::optional<QByteArray> name = text<QByteArray>();
            if (!name) {
                return {};
            }
            id = static_cast<quint32>(QMetaType::fromName(*name).id());
        }
        return depth >= DEEPEST ? stop() : value_of(static_cast<int>(id), depth);
    }

private:
    QDataStream::Version version() const { return static_cast<QDataStream::Version>(stream_.version()); }

    // The number of a named type in the stream's version: Qt 4's, Qt 5's or Qt 6's.
    quint32 user_type_id() const
    {
        return version() < QDataStream::Qt_5_0 ? QT4_USER
            : version() < QDataStream::Qt_6_0  ? QT5_USER
                                               : quint32 {QMetaType::User};
    }

    qint64 left() const { return bytes_.size() - stream_.device()->pos(); }

    QVariant stop()
    {
        stopped_ = true;
        return {};
    }

    template <typename T> bool read(T& value)
    {
        if (stopped_) {
            return false;
        }
        stream_ >> value;
        if (stream_.status() != QDataStream::Ok) {
            stopped_ = true;
        }
        return !stopped_;
    }

    bool skip(qint64 bytes)
    {
        if (stopped_ || bytes > left() || stream_.skipRawData(static_cast<int>(bytes)) != bytes) {
            stopped_ = true;
        }
        return !stopped_;
    }

    template <typename T> QVariant number()
    {
        T value {};
        return read(value) ? QVariant::fromValue(value) : QVariant();
    }

    // A count of items that each take at least `least` bytes, cut to what the bytes left can hold.
    quint32 count(qint64 least)
    {
        quint32 items = 0;
        if (!read(items)) {
            return 0;
        }
        return static_cast<quint32>(std::min<qint64>(items, left() / least));
    }

    // The length a string or a byte array begins with, looked at before Qt reads it: Qt makes room for it in
    // steps of a megabyte, and reads no more than the bytes hold.
    bool length_fits()
    {
        if (stopped_ || left() < STRING_LEAST) {
            stopped_ = true;
            return false;
        }
        const qint64 at = stream_.device()->pos();
        const quint32 length = qFromBigEndian<quint32>(bytes_.constData() + at);
        if (length != NULL_LENGTH && static_cast<qint64>(length) > left() - STRING_LEAST) {
            stopped_ = true;
        }
        return !stopped_;
    }

    template <typename T> std::optional<T> text()
    {
        T value;
        if (!length_fits() || !read(value)) {
            return std::nullopt;
        }
        return value;
    }

    QVariant value_of(int id, int depth)
    {
        switch (id) {
        case QMetaType::UnknownType:
            // Qt 4's streams write an empty string after an invalid variant.
            if (version() < QDataStream::Qt_5_0) {
                text<QString>();
            }
            return {};
        case QMetaType::Bool:
            return number<bool>();
        case QMetaType::Int:
            return number<qint32>();
        case QMetaType::UInt:
            return number<quint32>();
        case QMetaType::LongLong:
        case QMetaType::Long:
            return number<qint64>();
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            return number<quint64>();
        case QMetaType::Double:
            return number<double>();
        case QMetaType::Float:
            return number<float>();
        case QMetaType::Short:
            return number<qint16>();
        case QMetaType::UShort:
            return number<quint16>();
        case QMetaType::Char:
        case QMetaType::SChar:
            return number<qint8>();
        case QMetaType::UChar:
            return number<quint8>();
        case QMetaType::QChar:
            return number<QChar>();
        case QMetaType::QString:
            if (auto string = text<QString>()) {
                return *string;
            }
            return {};
        case QMetaType::QByteArray:
            if (auto bytes = text<QByteArray>()) {
                return *bytes;
            }
            return {};
        case QMetaType::QUrl:
            // A URL streams as its encoded form.
            if (auto bytes = text<QByteArray>()) {
                return QString::fromLatin1(*bytes);
            }
            return {};
        case QMetaType::QLocale:
            text<QString>();
            return {};
        case QMetaType::QBitArray: {
            quint32 bits = 0;
            if (read(bits)) {
                skip((static_cast<qint64>(bits) + 7) / 8);
            }
            return {};
        }
        case QMetaType::QStringList:
            return string_list();
        case QMetaType::QVariantList:
            return list(depth);
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return map(depth);
        case QMetaType::QDate:
            return number<QDate>();
        case QMetaType::QTime:
            return number<QTime>();
        case QMetaType::QDateTime:
            return date_time();
        default:
            break;
        }
        for (const auto& [stepped, bytes] : STEPPED_OVER) {
            if (id == stepped) {
                skip(bytes);
                return {};
            }
        }
        return stop();
    }

    QVariant string_list()
    {
        QStringList strings;
        for (auto items = count(STRING_LEAST); items > 0 && !stopped_; --items) {
            if (auto string = text<QString>()) {
                strings << *string;
            }
        }
        return strings;
    }

    QVariant list(int depth)
    {
        QVariantList items;
        for (auto left_items = count(VARIANT_LEAST); left_items > 0 && !stopped_; --left_items) {
            QVariant item = variant(depth + 1);
            if (!stopped_ || item.isValid()) {
                items << std::move(item);
            }
        }
        return items;
    }

    QVariant map(int depth)
    {
        QVariantMap entries;
        for (auto left_items = count(STRING_LEAST + VARIANT_LEAST); left_items > 0 && !stopped_; --left_items) {
            const std::optional<QString> key = text<QString>();
            if (!key) {
                break;
            }
            QVariant item = variant(depth + 1);
            entries.insert(*key, std::move(item));
        }
        return entries;
    }

    // A date and a time; from Qt 5.2's streams on, with an offset or a time zone after them as their time spec
    // says: the zone is stepped over (its name and, for a zone of a fixed offset, its offset and texts).
    QVariant date_time()
    {
        QDate date;
        QTime time;
        qint8 spec = 0;
        if (!read(date) || !read(time) || !read(spec)) {
            return {};
        }
        const QDateTime value(date, time);
        if (version() < QDataStream::Qt_5_2) {
            return value;
        }
        if (spec == Qt::OffsetFromUTC) {
            qint32 offset = 0;
            read(offset);
        } else if (spec == Qt::TimeZone) {
            const std::optional<QString> zone = text<QString>();
            if (zone && *zone == QLatin1String("OffsetFromUtc")) {
                qint32 offset = 0;
                qint32 territory = 0;
                if (text<QString>() && read(offset) && text<QString>() && text<QString>() && read(territory)) {
                    text<QString>();
                }
            }
        }
        return value;
    }

    QByteArray bytes_;
    QDataStream stream_;
    bool stopped_ = false;
};

} // namespace

QVariant streamed_variant(std::string_view data, QDataStream::Version version)
{
    BoundedReader reader(data, version);
    return reader.variant(0);
}

} // namespace velmora::sim
