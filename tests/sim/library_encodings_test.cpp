// The identity check reads what Qt, the system's libraries and the C++ standard library write of a text, a date or
// bytes by themselves: a QSettings map, list or byte array (UTF-16 text in it) and an escaped key, a QDataStream's
// text and dates, qDebug()'s escapes of bytes, a mail's and a rich text's escapes, bytes as hexadecimal pairs with a
// separator, raw deflate data after a header, UTF-32, std::chrono's counts, PostScript's and PDF's strings.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <zlib.h>

#include "sim/identity_sentinel.h"

namespace library_encodings_test {

using velmora::sim::IdentityPart;

// The dob is written day first, so it is 3 February 1958, the day the cases below build as
// QDate(1958, 2, 3). The cases plant the names both with their accents and without them, as in
// "LEFEVRE", and a match is expected either way.
const velmora::sim::SimPatient PATIENT {.nom = "LEFÈVRE-DUPRÉ", .prenom = "Marie-Hélène", .dob = "03/02/1958"};

// Ties the test to the wording of the sentinel's messages: a leak counts only if it holds "her ",
// the part's label, a space and an opening quote. The fixed text on both sides pins the whole
// label, so a label that is contained in another part's label does not match by accident.
bool reports(const std::vector<std::string>& leaks, IdentityPart part)
{
    const std::string label = "her " + std::string(velmora::sim::part_label(part)) + " \"";
    return std::any_of(leaks.begin(), leaks.end(),
                       [&label](const std::string& leak) { return leak.find(label) != std::string::npos; });
}

// Gives back the raw bytes of an INI file with a single entry, so the escapes in it are
// QSettings's own. The slash in the default key makes "last" the section and "visit" the key
// within it. The folder is removed on return, after the bytes have been read.
std::string settings_file_holding(const QVariant& value, const QString& key = QStringLiteral("last/visit"))
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("state.ini"));
    {
        // The inner block matters: QSettings writes its pending changes when it is destroyed, so
        // the file must not be read before the block ends.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(key, value);
    }
    QFile written(file);
    written.open(QIODevice::ReadOnly);
    return written.readAll().toStdString();
}

// Surrounds the serialized value with plain letters, so that it has to be found in the middle of
// other data and not at the start. A QDate is streamed as its Julian day number, 2436238 for 3
// February 1958, and a QString as a byte length followed by UTF-16 units.
template <class T> std::string streamed(const T& value, QDataStream::ByteOrder order = QDataStream::BigEndian)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The order applies only to what is written afterwards, so it has to be set before the value
    // goes in.
    stream.setByteOrder(order);
    stream << value;
    return "HEAD" + bytes.toStdString() + "TAIL";
}

// The QDebug is a temporary that ends with its statement, so the text is complete when it is
// converted.
std::string debugged(const QByteArray& bytes)
{
    QString text;
    QDebug(&text) << bytes;
    return text.toStdString();
}

std::string raw_deflated_after(const std::string& header, const std::string& text)
{
    z_stream stream {};
    // Negative window bits ask zlib for a bare deflate stream, without its usual header and
    // checksum, so no signature marks where the compressed data begins after the caller's header.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, which lets a single deflate call
    // with Z_FINISH complete the stream.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts off the unused zero bytes of the buffer, so that the four closing bytes follow the
    // compressed data directly.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return header + out + "\x01\x02\x03\x04";
}

// What the C++ standard library writes of a duration: its count and its unit ("-4350d", "-376358400000000µs").
template <class Duration> std::string chrono_written(const Duration& duration)
{
    std::ostringstream out;
    out << duration;
    return out.str();
}

// Bytes as PostScript's and PDF's ASCII85 filter writes them, "<~...~>".
std::string ascii85(const std::string& bytes)
{
    std::string out = "<~";
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::size_t count = std::min<std::size_t>(4, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Packs the bytes with the first one highest, and fills a short last group with zeros.
            group = (group << 8U) | (k < count ? static_cast<unsigned char>(bytes[at + k]) : 0U);
        }
        std::string digits(5, '!');
        // The remainder gives the lowest digit first, so the digits are filled in from the right.
        for (int k = 4; k >= 0; --k) {
            digits[static_cast<std::size_t>(k)] = static_cast<char>('!' + group % 85);
            group /= 85;
        }
        // A short group of n bytes keeps n + 1 digits. "Nom: LEFEVRE-DUPRE" has 18 bytes: four
        // full groups, then "RE", which is padded to 0x52450000 and keeps only ";FL".
        out += digits.substr(0, count + 1);
    }
    return out + "~>";
}

// Copies the characters as they lie in memory, four bytes each where wchar_t is 32 bits wide. The
// leading "w" moves them off a multiple of four, so a reader that tries only aligned offsets would
// miss them.
std::string wide(const std::wstring& text)
{
    return "w" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(IdentitySentinel, ReadsWhatQtAndTheSystemsLibrariesWriteByThemselves)
{
    struct Case {
        const char* form;
        std::string text;
        IdentityPart part;
    };
    const QByteArray accented_first_name = QByteArrayLiteral("H\xC3\xA9l\xC3\xA8ne");
    // Kept as a variable because the registry-like case needs both its UTF-16 pointer and its
    // length; size() counts 16-bit units, hence the doubling to 12 bytes.
    const QString first_name = QStringLiteral("Hélène");
    // Her birth day as std::chrono counts it, and a time on it (08:30 in UTC).
    using namespace std::chrono;
    const sys_days birth_day {year {1958} / February / 3};
    // This is -375809400 seconds, or about -4349.65 days. The count has to be rounded down to
    // reach day -4350; cutting it towards zero would give -4349, which is 4 February.
    const auto birth_time = birth_day + hours {8} + minutes {30};
    // Doubled backslashes keep an escape in the planted text instead of letting the compiler
    // resolve it. Octal 310 is 200, the Latin-1 code of È, and 351 is 233, that of é.
    const Case cases[] = {
        {"a map QSettings saved",
         settings_file_holding(QVariantMap {{QStringLiteral("nom"), QStringLiteral("LEFÈVRE-DUPRÉ")}}),
         IdentityPart::name},
        {"a map's key QSettings saved", settings_file_holding(QVariantMap {{QStringLiteral("Hélène"), 1}}),
         IdentityPart::first_name},
        {"a list QSettings saved", settings_file_holding(QVariantList {1, QDate(1958, 2, 3)}),
         IdentityPart::birth_date},
        {"a date in a QDataStream", streamed(QDate(1958, 2, 3)), IdentityPart::birth_date},
        {"a date in a little-endian QDataStream", streamed(QDate(1958, 2, 3), QDataStream::LittleEndian),
         IdentityPart::birth_date},
        {"a date and time in a QDataStream", streamed(QDateTime(QDate(1958, 2, 3), QTime(8, 30))),
         IdentityPart::birth_date},
        {"a text in a QDataStream", streamed(QStringLiteral("Hélène")), IdentityPart::first_name},
        {"qDebug() of bytes", debugged(QByteArrayLiteral("LEF\xC3\x88VRE")), IdentityPart::name},
        {"qDebug() of bytes, a hexadecimal digit after an escape", debugged(accented_first_name),
         IdentityPart::first_name},
        {"quoted-printable with a soft line break", "Pr=C3=A9nom: H=C3=A9l=\r\n=C3=A8ne", IdentityPart::first_name},
        {"an RFC 2047 word", "Subject: =?UTF-8?Q?H=C3=A9l=C3=A8ne?=", IdentityPart::first_name},
        {"an RFC 2047 word in Latin-1", "To: =?ISO-8859-1?Q?H=E9l=E8ne?=", IdentityPart::first_name},
        {"RTF's code page escapes", R"({\rtf1\ansi\ansicpg1252 H\'e9l\'e8ne\par})", IdentityPart::first_name},
        {"RTF's Unicode escapes", R"({\rtf1 H\u233?l\u232?ne})", IdentityPart::first_name},
        {"hexadecimal pairs apart by blanks", QByteArray("LEFEVRE").toHex(' ').toStdString(), IdentityPart::name},
        {"hexadecimal pairs apart by colons", "id=" + QByteArray("03/02/1958").toHex(':').toStdString(),
         IdentityPart::birth_date},
        {"raw deflate data after a header", raw_deflated_after("VLMR\x01\x10", "nom: LEFEVRE-DUPRE"),
         IdentityPart::name},
        {"UTF-32, as a std::wstring holds it", wide(L"Hélène"), IdentityPart::first_name},
        {"a byte array QSettings saved holding UTF-16 text, as a registry string does",
         settings_file_holding(QByteArray(reinterpret_cast<const char*>(first_name.utf16()), first_name.size() * 2)),
         IdentityPart::first_name},
        {"a day count as std::chrono writes a sys_days's", "dob=" + chrono_written(birth_day.time_since_epoch()),
         IdentityPart::birth_date},
        {"system_clock's microseconds since the epoch, as std::chrono writes them",
         chrono_written(duration_cast<microseconds>(birth_time.time_since_epoch())), IdentityPart::birth_date},
        {"system_clock's nanoseconds since the epoch, counted",
         "t=" + std::to_string(duration_cast<nanoseconds>(birth_time.time_since_epoch()).count()),
         IdentityPart::birth_date},
        {"a PostScript string's octal escapes", "72 700 moveto (LEF\\310VRE-DUPR\\311) show", IdentityPart::name},
        {"a PostScript ASCII85 string", "currentfile /ASCII85Decode filter\n" + ascii85("Nom: LEFEVRE-DUPRE"),
         IdentityPart::name},
        {"a PDF string's octal escapes in a content stream", "BT /F1 12 Tf (H\\351l\\350ne) Tj ET",
         IdentityPart::first_name},
    };
    const velmora::sim::IdentitySentinel sentinel(PATIENT);
    for (const Case& c : cases) {
        const auto leaks = sentinel.leaks_in("planted", c.text);
        // Asks only that the expected part be among the leaks, so further reports do not fail a
        // case. A failure names the form and lets the remaining cases run.
        EXPECT_TRUE(reports(leaks, c.part)) << c.form << ": " << ::testing::PrintToString(leaks);
    }
    // What only looks like her there: another day in a stream, other bytes in hexadecimal pairs.
    // Another day's count, a number too large for any count, a count of her day's number without its unit.
    for (const std::string& clean :
         {streamed(QDate(1958, 2, 4)), QByteArray("LEFEBVRE").toHex(':').toStdString(),
          settings_file_holding(QVariantMap {{QStringLiteral("nom"), 1958}}),
          chrono_written((birth_day + days {2}).time_since_epoch()),
          chrono_written(duration_cast<microseconds>((birth_time + days {2}).time_since_epoch())),
          std::string("id 99999999999999999999 and 9223372036854775808"), std::string("offset -4350, 4350 bytes")}) {
        // Stricter than the planted cases: no part at all may be reported. "LEFEBVRE" is one
        // letter away from her name, the saved 1958 is her birth year alone, and
        // 9223372036854775808 is one more than a signed 64-bit count can hold.
        EXPECT_EQ(sentinel.leaks_in("clean", clean), std::vector<std::string> {}) << clean;
    }
    // A key QSettings escapes in its INI file: a letter beyond Latin-1 as "%U0152".
    const velmora::sim::IdentitySentinel named_beyond_latin1(
        velmora::sim::SimPatient {.nom = "CŒURDEROY", .prenom = "Anne", .dob = "01/01/1950"});
    // The value is just 1, so the name can be found only in the key.
    const std::string keyed = settings_file_holding(1, QStringLiteral("patients/CŒURDEROY"));
    EXPECT_TRUE(reports(named_beyond_latin1.leaks_in("planted", keyed), IdentityPart::name)) << keyed;
}

} // namespace library_encodings_test
