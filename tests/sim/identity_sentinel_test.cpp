// The identity check finds the simulated patient's name, first name, birth date or NIR in every form and every
// reading a program or a library may give them, in every place a run leaves them, and only there.
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include "core/atomic_write.h"
#include "core/qr_matrix.h"
#include "core/threads.h"
#include "entretien/step_sheet.h"
#include "identity/patient_ref.h"
#include "sim/counter_desk.h"
#include "sim/identity_routes.h"
#include "sim/identity_sentinel.h"
#include "sim/outside_watch.h"
#include "sim/text_readings.h"

namespace identity_sentinel_test {

using velmora::sim::IdentityPart;
using velmora::sim::IdentitySentinel;
using velmora::sim::SentinelInputs;

// The station's pharmacy number, with which her fingerprints are made.
const std::string PHARMACY_NUMBER = "990001";
// The base64 alphabet used in links and tokens: "-" and "_" stand where standard base64 has "+"
// and "/", and the closing "=" signs are dropped, so an encoded text's length need not be a
// multiple of four.
constexpr auto URL_SAFE = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A patient with accents and compound names, her NIR on file.
const velmora::sim::SimPatient PATIENT {.nom = "LEFÈVRE-DUPRÉ",
                                        .prenom = "Marie-Hélène",
                                        .dob = "03/02/1958",
                                        .assurance = {{"nir", "258027512345647"}, {"organisme", "012611260"}}};

// Her main fingerprint, as the counter makes it for the health-data server.
const std::string FINGERPRINT
    = *velmora::identity::empreinte(QString::fromStdString(PHARMACY_NUMBER), QString::fromStdString(PATIENT.nom),
                                    QString::fromStdString(PATIENT.prenom), QString::fromStdString(PATIENT.dob));

// Writes each 16-bit unit as two bytes in the order asked, with no byte order mark, so a reading
// of the result cannot lean on a mark to tell the order. For é, unit 0x00E9, little endian gives
// E9 00 and big endian gives 00 E9.
std::string utf16(const std::u16string& text, bool little_endian)
{
    std::string bytes;
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        // The braces build a string of exactly these two characters. With parentheses the same
        // arguments would be taken as a repeat count and a character. Zero bytes, which fill half
        // of a Latin text in UTF-16, are kept because the length comes from the list and not from
        // a terminator.
        bytes += little_endian ? std::string {low, high} : std::string {high, low};
    }
    return bytes;
}

// Compresses the whole text in one call and returns the bytes. The window-bits argument picks the
// wrapping: negative for bare deflate data with no header or checksum, 16 added for a gzip header
// and trailer, plain for zlib's own. When raw is true it wins over gzip.
std::string deflated(const std::string& text, bool gzip, bool raw = false)
{
    // The empty braces set the allocator pointers to null, which zlib reads as a request for its
    // default allocator. Left uninitialised, deflateInit2 would call through garbage pointers.
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED,
                 raw        ? -MAX_WBITS
                     : gzip ? 16 + MAX_WBITS
                            : MAX_WBITS,
                 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size a single finishing call can need for this stream's
    // settings, so it has to come after deflateInit2. With that room plus 32 spare bytes, one
    // deflate call with Z_FINISH is enough and no output loop is needed.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    // zlib declares its input pointer without const but deflate reads through it without writing,
    // which is why the cast leaves the caller's string unchanged.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case; total_out is the number of bytes really produced.
    // Without this cut the result would carry a tail of zero bytes after the compressed data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// "Marie-Hélène " and 120 dashes as the xz program writes them (LZMA2, CRC64): her first name nowhere in its bytes.
const std::string
    XZ_FIRST_NAME("\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x16\x00\x00\x00\x74\x2f\xe5\xa3"
                  "\xe0\x00\x86\x00\x17\x5d\x00\x26\x98\x4a\x46\xab\x02\xef\xa1\xe2\xa2\xd3\xe5\x9e\x13\x35\xfa\xb8"
                  "\xaf\x28\x39\x58\xc0\x00\x00\x00\x45\xf6\xa9\xa3\xd6\x4d\xf2\xb0\x00\x01\x33\x87\x01\x00\x00\x00"
                  "\x39\xaa\xc1\xfa\xb1\xc4\x67\xfb\x02\x00\x00\x00\x00\x04\x59\x5a",
                  88);

// A one-page PDF whose page says `text`, its content stream compressed.
std::string compressed_pdf(const std::string& text)
{
    // The sentence goes into the page's text-showing operator and is then compressed with a zlib
    // header, the form FlateDecode expects. The text is therefore absent from the file's plain
    // bytes and can be found only by inflating the stream.
    const std::string content = deflated("BT /F1 12 Tf 72 712 Td (" + text + ") Tj ET", false);
    // Length has to be the compressed size, not the sentence's: the stream is binary, so a reader
    // relies on this number to know where the data stops instead of on the text around it.
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj\n"
           "4 0 obj << /Length "
        + std::to_string(content.size()) + " /Filter /FlateDecode >>\nstream\n" + content
        + "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

// How a watch's look names what it looked into.
std::string where_of(const std::filesystem::path& entry, bool name)
{
    // The tests compare against this exact wording. The prefix for a name is twelve characters
    // long, and one test below cuts it off by that count, so the wording and the count change
    // together.
    return (name ? "the name of " : "") + entry.string();
}

// A zip archive's first member as an archiver writes it: its local header, its name, its data stored or deflated.
std::string zip_member(const std::string& name, const std::string& content, bool deflate)
{
    // Zip method 8 stores bare deflate data, without zlib's header or checksum, hence the raw
    // flag. A stored member keeps its content as it is, so both sizes in the header are then
    // equal.
    const std::string data = deflate ? deflated(content, false, true) : content;
    // Zip fields are little endian: the lowest byte goes first, for as many bytes as the field is
    // wide. For example le(20, 2) gives 14 00 in hexadecimal, and le(0, 4) gives four zero bytes.
    const auto le = [](std::uint32_t value, int width) {
        std::string bytes;
        for (int k = 0; k < width; ++k) {
            bytes += static_cast<char>((value >> (8 * k)) & 0xFFU);
        }
        return bytes;
    };
    const auto size = static_cast<std::uint32_t>(data.size());
    // The 30 fixed bytes of a local header in their order: signature, version needed, flags,
    // method, time and date, CRC, compressed size, full size, name length, extra length. The CRC
    // is left at zero, so finding the content here cannot depend on a matching checksum. The
    // closing signature opens the central directory, giving the data a following record as in a
    // real archive.
    return std::string("PK\x03\x04", 4) + le(20, 2) + le(0, 2) + le(deflate ? 8 : 0, 2) + le(0, 4) + le(0, 4)
        + le(size, 4) + le(static_cast<std::uint32_t>(content.size()), 4)
        + le(static_cast<std::uint32_t>(name.size()), 2) + le(0, 2) + name + data + "PK\x01\x02";
}

// What QSettings writes in its INI file for `value`.
std::string settings_file_with(const QVariant& value)
{
    // The folder and the INI file in it are deleted when this object goes out of scope, which is
    // after the file's bytes have been copied into the returned string.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("state.ini"));
    {
        // The inner block matters: QSettings keeps changes in memory and writes them out when it
        // is destroyed. Reading the file while it was still alive could find it absent or empty. A
        // date is not saved as readable digits but as an escaped @Variant value holding its Julian
        // day number, which is the form the check has to decode.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("last/visit"), value);
    }
    QFile written(file);
    written.open(QIODevice::ReadOnly);
    return written.readAll().toStdString();
}

// Encodes the string's bytes as they stand, so accented text is encoded as its UTF-8 bytes.
// Without options the result uses the standard alphabet and its "=" padding; with URL_SAFE it has
// neither "+", "/" nor "=".
std::string base64(const std::string& text, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return QByteArray::fromStdString(text).toBase64(options).toStdString();
}

// Looks for the part as a leak spells it: "her", the label, a blank, then an opening quote.
// Keeping "her" and the quote in the search stops the name from matching a leak about the first
// name, since "her name" does not occur within "her first name".
bool reports(const std::vector<std::string>& leaks, IdentityPart part)
{
    const std::string label = "her " + std::string(velmora::sim::part_label(part)) + " \"";
    return std::any_of(leaks.begin(), leaks.end(),
                       [&label](const std::string& leak) { return leak.find(label) != std::string::npos; });
}

// Plants one form of one part in each text and asks that this part be among those reported. Other
// parts may be reported too without failing a case. EXPECT rather than ASSERT lets the loop go on,
// so one run shows the full list of forms that were not found.
TEST(IdentitySentinel, FindsEveryFormOfEachPartInEveryReading)
{
    struct Case {
        const char* form;
        std::string text;
        IdentityPart part;
    };
    // Some literals are cut in pieces because a hexadecimal escape takes in as many hexadecimal
    // digits as follow: "\xA0" directly followed by 02 would be read as one oversized escape. Her
    // birth day lies before 1970, so the two times since the epoch are negative: 4350 days before
    // it, midnight UTC is -375840000 seconds and midnight in Paris, one hour ahead, -375843600.
    const Case cases[] = {
        {"name as written", "Patient LEFÈVRE-DUPRÉ", IdentityPart::name},
        {"name with a blank for its hyphen", "lefevre dupre", IdentityPart::name},
        {"name squashed", "LEFEVREDUPRE", IdentityPart::name},
        {"name in a file name", "fiche_Lefevre_Dupre.txt", IdentityPart::name},
        {"one part of a compound name", "M. Dupré", IdentityPart::name},
        {"first name squashed", "MARIEHELENE", IdentityPart::first_name},
        {"one part of a compound first name", "Bonjour Hélène", IdentityPart::first_name},
        {"decomposed letters (NFD)", "He\xCC\x81le\xCC\x80ne", IdentityPart::first_name},
        {"Windows-1252", "H\xE9l\xE8ne", IdentityPart::first_name},
        {"code page 850", "H\x82l\x8Ane, la caf\x82", IdentityPart::first_name},
        {"JSON \\u escapes", R"({"p": "H\u00e9l\u00e8ne"})", IdentityPart::first_name},
        {"percent-encoding", "?prenom=H%C3%A9l%C3%A8ne", IdentityPart::first_name},
        {"percent-encoded JSON escapes", "q=%7B%22p%22%3A%22H%5Cu00e9l%5Cu00e8ne%22%7D", IdentityPart::first_name},
        {"HTML named references", "<td>H&eacute;l&egrave;ne</td>", IdentityPart::first_name},
        {"HTML numeric references", "<td>H&#233;l&#xE8;ne</td>", IdentityPart::first_name},
        {"UTF-16LE", utf16(u"Hélène", true), IdentityPart::first_name},
        {"UTF-16BE at an odd byte", "x" + utf16(u"Hélène", false), IdentityPart::first_name},
        {"hexadecimal PDF string", "/Title <FEFF004800E9006C00E8006E0065>", IdentityPart::first_name},
        {"zlib stream", "head" + deflated("nom: LEFEVRE-DUPRE", false), IdentityPart::name},
        {"gzip stream", deflated("23 Hélène", true), IdentityPart::first_name},
        {"raw deflate data", deflated("nom: LEFEVRE-DUPRE", false, true), IdentityPart::name},
        {"an xz file", XZ_FIRST_NAME, IdentityPart::first_name},
        {"compressed PDF", compressed_pdf("Ne le 03/02/1958"), IdentityPart::birth_date},
        {"birth date with slashes", "03/02/1958", IdentityPart::birth_date},
        {"birth date without zeros, two-digit year", "le 3/2/58.", IdentityPart::birth_date},
        {"birth date with dots", "03.02.1958", IdentityPart::birth_date},
        {"birth date with dashes", "03-02-1958", IdentityPart::birth_date},
        {"birth date with blanks", "03 02 1958", IdentityPart::birth_date},
        {"birth date with no-break spaces",
         "03\xC2\xA0"
         "02\xC2\xA0"
         "1958",
         IdentityPart::birth_date},
        {"birth date with spaced slashes", "03 / 02 / 1958", IdentityPart::birth_date},
        {"birth date year first", "1958-02-03T00:00:00", IdentityPart::birth_date},
        {"birth date packed", "dob=03021958", IdentityPart::birth_date},
        {"birth date packed year first", "19580203", IdentityPart::birth_date},
        {"birth date packed, two-digit year", "n:030258;", IdentityPart::birth_date},
        {"birth date with the month's name", "née le 3 février 1958", IdentityPart::birth_date},
        {"birth date with the month abbreviated", "3 févr. 58", IdentityPart::birth_date},
        {"birth date with the month abbreviated, packed", "03FEV1958", IdentityPart::birth_date},
        {"birth date with JSON-escaped slashes", R"("03\/02\/1958")", IdentityPart::birth_date},
        {"birth date percent-encoded", "dob=03%2F02%2F1958", IdentityPart::birth_date},
        {"NIR packed with its key", "258027512345647", IdentityPart::nir},
        {"NIR grouped as on the card", "2 58 02 75 123 456 47", IdentityPart::nir},
        {"NIR with dots", "2.58.02.75.123.456", IdentityPart::nir},
        {"NIR with dashes and no-break spaces",
         "2-58-02-75\xC2\xA0"
         "123-456",
         IdentityPart::nir},
        {"base64", "token=" + base64("LEFÈVRE-DUPRÉ"), IdentityPart::name},
        {"base64url of JSON", base64(R"({"p":"Marie-Hélène"})", URL_SAFE), IdentityPart::first_name},
        {"bare hexadecimal digits", "blob " + QByteArray("03/02/1958").toHex().toStdString(), IdentityPart::birth_date},
        {"a zip member stored", zip_member("patient.txt", "Nom: LEFEVRE", false), IdentityPart::name},
        {"a zip member deflated", zip_member("export/p.json", R"({"dob": "1958-02-03"})", true),
         IdentityPart::birth_date},
        {"a zip member's name", zip_member("Lefevre.txt", "rien", false), IdentityPart::name},
        {"a date QSettings saved", settings_file_with(QDate(1958, 2, 3)), IdentityPart::birth_date},
        {"a date and time QSettings saved", settings_file_with(QDateTime(QDate(1958, 2, 3), QTime(8, 0))),
         IdentityPart::birth_date},
        {"birth date in Qt's default text form", QDate(1958, 2, 3).toString().toStdString(), IdentityPart::birth_date},
        {"birth date and time in Qt's default text form",
         QDateTime(QDate(1958, 2, 3), QTime(0, 0)).toString().toStdString(), IdentityPart::birth_date},
        {"birth date month first", "dob 02/03/1958", IdentityPart::birth_date},
        {"birth date in English, month first", "born February 3, 1958", IdentityPart::birth_date},
        {"birth date as an RFC 2822 date",
         QDateTime(QDate(1958, 2, 3), QTime(8, 0), QTimeZone("Europe/Paris")).toString(Qt::RFC2822Date).toStdString(),
         IdentityPart::birth_date},
        {"birth date in English, day first, with its ordinal", "the 3rd February 1958", IdentityPart::birth_date},
        {"birth date in English with its ordinal", "February 3rd, 1958", IdentityPart::birth_date},
        {"birth date in C's %c form", "Mon Feb  3 00:00:00 1958", IdentityPart::birth_date},
        {"birth date as seconds since the epoch, Paris midnight",
         R"({"dob": )"
             + std::to_string(QDateTime(QDate(1958, 2, 3), QTime(0, 0), QTimeZone("Europe/Paris")).toSecsSinceEpoch())
             + "}",
         IdentityPart::birth_date},
        {"birth date as milliseconds since the epoch, UTC",
         "t=" + std::to_string(QDate(1958, 2, 3).startOfDay(QTimeZone::utc()).toMSecsSinceEpoch()),
         IdentityPart::birth_date},
        {"her main fingerprint", "[HDS] ref " + FINGERPRINT, IdentityPart::fingerprint},
        {"her fingerprint in capitals", QString::fromStdString(FINGERPRINT).toUpper().toStdString(),
         IdentityPart::fingerprint},
    };
    // The pharmacy number is given because a fingerprint depends on it: the sentinel needs the
    // same number that FINGERPRINT was computed with to recognise hers. Tests that plant no
    // fingerprint leave it out.
    const IdentitySentinel sentinel(PATIENT, PHARMACY_NUMBER);
    for (const Case& c : cases) {
        const auto leaks = sentinel.leaks_in("planted", c.text);
        EXPECT_TRUE(reports(leaks, c.part)) << c.form << ": " << ::testing::PrintToString(leaks);
    }
    // What only looks like her: other digits around hers, a hash, a longer word, a short part of a name.
    // A time since the epoch of another day, another patient's fingerprint.
    const std::string other_day = std::to_string(QDate(1958, 2, 5).startOfDay(QTimeZone::utc()).toMSecsSinceEpoch());
    // This other patient shares her pharmacy number and her birth date and differs in the names
    // alone, so the whole fingerprint has to be compared. The other day above is two days after
    // her birth day at midnight UTC, which is not her birth day in any time zone; one day after
    // would still have been it in the Americas.
    const std::string other_fingerprint = *velmora::identity::empreinte(
        QStringLiteral("990001"), QStringLiteral("MARTIN"), QStringLiteral("Paul"), QStringLiteral("03/02/1958"));
    // Near misses, one rule each: her packed date with two more digits behind it, the same digits
    // inside a hexadecimal word, names one letter longer, a short stretch of her NIR, the NIR's
    // pieces in the wrong order, a neighbouring year or day. The last shows that decoding base64
    // alone is no reason to report: what comes out is another patient's date.
    for (const std::string& clean :
         {std::string("PARACETAMOL 1000 MG, 2026-12-19 10:00:00"), std::string("id 0302195812"),
          std::string("hash 9a580203b1"), std::string("Duprez Lefevres"), std::string("3/2/1957"),
          std::string("port 58027"), std::string("mari et helenes"), std::string("12345647258027"),
          std::string("Wed Feb 5 1958"), "t=" + other_day, "ref " + other_fingerprint,
          "session=" + base64("un autre patient, 05/02/1958")}) {
        // Comparing with an empty vector instead of asking whether the result is empty makes a
        // failure print the leaks that were wrongly reported.
        EXPECT_EQ(sentinel.leaks_in("clean", clean), std::vector<std::string> {}) << clean;
    }
}

// Encodes in memory, with no file involved. The buffer has to be open for writing before the save,
// and the format is named because there is no file extension from which Qt could choose it.
std::string png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A picture of `text` in black on white, as a label or a screenshot shows it.
QImage picture_of(const QString& text)
{
    // A new QImage holds uninitialised pixels, so it is filled with white before drawing;
    // otherwise noise could surround the text. The large letters, 48 pixels high on a 900 by 160
    // picture, give the OCR enough to read.
    QImage image(900, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// A page drawn by QPdfWriter: its fonts embedded, its text as glyph numbers, readable only through the fonts' maps.
std::string drawn_pdf(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is declared after the writer and is thus destroyed first, which ends the
        // page, and then the writer goes. The end of the PDF, its fonts and tables included, is in
        // the buffer only after that, so the bytes are returned outside this block.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        // The rectangle is in the writer's device units, by default 1200 to the inch: 4000 by 1000
        // is about 8.5 by 2.1 centimetres, room for one line in 14 points.
        painter.drawText(QRect(0, 0, 4000, 1000), Qt::AlignLeft, text);
    }
    return bytes.toStdString();
}

// findExecutable searches the folders of PATH and returns an empty string when the program is not
// there. The tests that need outside readers ask this first and skip themselves where one is not
// installed.
bool on_path(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// A random name's hexadecimal part can hold the digits of a time on her birth day: such digits are a piece of the
// word, while the same time standing alone, or beside a few letters, is hers.
TEST(IdentitySentinel, ATimeOnHerBirthDayIsHersUnlessItsDigitsArePartOfAHexadecimalWord)
{
    // This birth day lies after 1970, so its time since the epoch is positive and written as bare
    // digits. 2967 days times 86400 gives 256348800, nine digits that a random hexadecimal name
    // can contain. With the other patient's date a minus sign would stand before them.
    const velmora::sim::SimPatient patient {.nom = "MARTIN", .prenom = "Paul", .dob = "15/02/1978"};
    const IdentitySentinel sentinel(patient, PHARMACY_NUMBER);
    const std::string seconds = std::to_string(QDate(1978, 2, 15).startOfDay(QTimeZone::utc()).toSecsSinceEpoch());
    const std::string milliseconds = seconds + "000";
    // Still hers: the digits alone, with a separator, or with two letters before them as in
    // ab256348800. The last is a spool file name that is nothing but the time, followed by its
    // extensions.
    for (const std::string& hers :
         {"t=" + seconds, "dob:" + milliseconds, "ab" + seconds, "spool/" + seconds + ".json.tmp"}) {
        EXPECT_TRUE(reports(sentinel.leaks_in("planted", hers), IdentityPart::birth_date)) << hers;
    }
    // The same digits buried in longer hexadecimal words: a 16-digit random name, the 12-digit
    // last group of a UUID (0a, the nine digits, c), and a long hash that begins with the
    // milliseconds. Reporting these would make a run fail now and then by pure chance.
    for (const std::string& random :
         {"spool/gdi/3.dc.9a67d" + seconds + "cc.json.tmp", "id 1b4e28ba-2fa1-11d2-883f-0a" + seconds + "c",
          "sha " + milliseconds + "f0e1d2c3b4a5968778695a4b3c2d1e0f"}) {
        EXPECT_EQ(sentinel.leaks_in("clean", random), std::vector<std::string> {}) << random;
    }
}

// `encoded` cut into lines of `width` characters, each ended by `line_end`.
std::string in_lines(const std::string& encoded, std::size_t width, const std::string& line_end)
{
    // Every line gets the ending, the last and shorter one included: ten characters at width 4
    // give lines of 4, 4 and 2. The width must be above zero, or the loop would not advance.
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += width) {
        lines += encoded.substr(at, width) + line_end;
    }
    return lines;
}

// `text` after dots, so that it begins at byte `at`.
std::string placed_at(const std::string& text, std::size_t at)
{
    // The dots put the planted text at a known byte, so a test can choose where a line's end will
    // cut it. The words after it keep the encoded run going past the planted text, which thus does
    // not sit at the end of the data.
    return std::string(at, '.') + text + " fin.";
}

// Base64 and hexadecimal digits are read from wherever they begin in a run of their characters (right after a path's
// or a link's slash), across the ends of the lines they are wrapped in, and with their "/", "+" and "=" escaped.
TEST(IdentitySentinel, ReadsBase64AndHexadecimalWhereverTheyBeginHoweverTheyAreWrappedOrEscaped)
{
    // Plain ASCII names take one byte a letter, so the byte positions used for the line cuts below
    // can be counted directly in letters. No pharmacy number is given, as no fingerprint is
    // planted here.
    const velmora::sim::SimPatient patient {.nom = "QUENTAVIRE", .prenom = "ISOLDINE", .dob = "23/09/1961"};
    const IdentitySentinel sentinel(patient);
    // Bytes whose base64 is "+/+/": a run of them and the text after them cut by each escape.
    const std::string slashes = "\xFB\xFF\xBF";
    // The three leading bytes fill exactly one group of four base64 characters, so the text behind
    // them is encoded as if it stood alone. In all 17 bytes are encoded, which leaves one "=" at
    // the end; percent-encoding therefore has "+", "/" and "=" to escape. The cases work on copies
    // because QByteArray's replace changes the array it is called on.
    const QByteArray after_slashes = QByteArray::fromStdString(base64(slashes + "nom=QUENTAVIRE"));
    struct Case {
        const char* form;
        std::string text;
        IdentityPart part;
    };
    // The positions are chosen so that a line ends within the planted text. 76 base64 characters
    // carry 57 bytes, so a name at byte 52 is cut after its fifth letter. 64 characters carry 48
    // bytes, so a date at 44 is cut after its fourth character. 60 hexadecimal digits carry 30
    // bytes, so a name at 25 is again cut after five letters. Reading line by line would find none
    // of them.
    const Case cases[] = {
        {"base64 right after a path's slash", "/var/tmp/velmora/" + base64("nom=QUENTAVIRE"), IdentityPart::name},
        {"base64url right after a link's slash",
         "https://pharmacie.example/r/" + base64(R"({"dob":"23/09/1961"})", URL_SAFE), IdentityPart::birth_date},
        {"base64 in lines of 76 as MIME writes it, her name across a line's end",
         in_lines(base64(placed_at("QUENTAVIRE", 52)), 76, "\r\n"), IdentityPart::name},
        {"base64 in lines of 64 as PEM writes it, her birth date across a line's end",
         "-----BEGIN DATA-----\n" + in_lines(base64(placed_at("23/09/1961", 44)), 64, "\n") + "-----END DATA-----\n",
         IdentityPart::birth_date},
        {"hexadecimal digits in lines of 60 as xxd -p writes them, her name across a line's end",
         in_lines(QByteArray::fromStdString(placed_at("QUENTAVIRE", 25)).toHex().toStdString(), 60, "\n"),
         IdentityPart::name},
        {"base64 percent-encoded in a link",
         "https://pharmacie.example/?t=" + after_slashes.toPercentEncoding().toStdString(), IdentityPart::name},
        {"base64 with its \"+\" and \"/\" as HTML references in an attribute",
         "<a data-t=\"" + QByteArray(after_slashes).replace("+", "&#43;").replace("/", "&#x2F;").toStdString() + "\">",
         IdentityPart::name},
        {"base64 with its slashes escaped in JSON",
         R"({"t": ")" + QByteArray(after_slashes).replace("/", "\\/").toStdString() + R"("})", IdentityPart::name},
    };
    for (const Case& c : cases) {
        const auto leaks = sentinel.leaks_in("planted", c.text);
        EXPECT_TRUE(reports(leaks, c.part)) << c.form << ": " << c.text << ": " << ::testing::PrintToString(leaks);
    }
    // Another patient's text there; paths, links and hashes that are no base64 of hers.
    for (const std::string& clean :
         {"/var/tmp/velmora/" + base64("nom=VERNADIER"),
          in_lines(base64(placed_at("VERNADIER 14/02/1978", 52)), 76, "\r\n"),
          std::string("/home/pharmacie/.local/share/Velmora/spool/8f14e45fceea167a5a36dedd4bea2543/upload-0001"),
          std::string("https://pharmacie.example/api/v1/accompagnements/record/?page=2&per_page=50"),
          in_lines(std::string(QCryptographicHash::hash("QUENTAVIRE", QCryptographicHash::Sha512).toHex()), 60,
                   "\n")}) {
        // The wrapped SHA-512 above is computed from her name, yet the digest does not contain it:
        // joined from its lines of 60, 60 and 8 digits and decoded, it gives bytes in which
        // nothing of hers may be seen.
        EXPECT_EQ(sentinel.leaks_in("clean", clean), std::vector<std::string> {}) << clean;
    }
}

// Follows her through readers that need outside programs: text drawn in a PDF, letters in a
// picture, a QR code. It then checks the rule for printed pages, where what may appear depends on
// the name the print job gave its document.
TEST(IdentitySentinel, ReadsTheTextOfADrawnPdfAndOfImagesAndHoldsALabelToItsNames)
{
    // GTEST_SKIP leaves the test at once and marks it as skipped, so a machine without these
    // programs shows a skipped test and not a false failure.
    if (!on_path("pdftotext") || !on_path("tesseract")) {
        GTEST_SKIP() << "pdftotext (poppler-utils) or tesseract is not installed: the text of PDFs and images is not "
                        "read here";
    }
    const IdentitySentinel sentinel(PATIENT);
    // Stricter than reports: one and the same leak must name both the part and the reader that
    // found it. A part found by another way of reading would otherwise hide that the reader under
    // test saw nothing.
    const auto read_as = [](const std::vector<std::string>& leaks, IdentityPart part, const std::string& how) {
        const std::string label = "her " + std::string(velmora::sim::part_label(part)) + " \"";
        return std::any_of(leaks.begin(), leaks.end(), [&](const std::string& leak) {
            return leak.find(label) != std::string::npos && leak.find(how) != std::string::npos;
        });
    };
    const auto pdf_leaks = sentinel.leaks_in("planted", drawn_pdf(QStringLiteral("Née le 03/02/1958")));
    EXPECT_TRUE(read_as(pdf_leaks, IdentityPart::birth_date, "pdftotext")) << ::testing::PrintToString(pdf_leaks);
    const auto image_leaks = sentinel.leaks_in("planted", png_of(picture_of(QStringLiteral("LEFEVRE 03/02/1958"))));
    EXPECT_TRUE(read_as(image_leaks, IdentityPart::name, "OCR")) << ::testing::PrintToString(image_leaks);
    EXPECT_TRUE(read_as(image_leaks, IdentityPart::birth_date, "OCR")) << ::testing::PrintToString(image_leaks);
    // A QR code carrying her, as a program draws one (4 pixels a module).
    const velmora::core::QrMatrix code = velmora::core::encode_qr("Marie-Hélène LEFÈVRE-DUPRÉ 1958-02-03", 4);
    // The matrix is measured in modules and the picture in pixels, hence the factor 4 on both
    // sides.
    QImage qr(code.size() * 4, code.size() * 4, QImage::Format_RGB32);
    qr.fill(Qt::white);
    for (int y = 0; y < qr.height(); ++y) {
        for (int x = 0; x < qr.width(); ++x) {
            // Integer division maps a block of 4 by 4 pixels to one module: pixels 4 to 7 of a row
            // all fall on module 1. Light modules need no drawing, as the picture was filled with
            // white.
            if (code.dark(x / 4, y / 4)) {
                qr.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    const auto qr_leaks = sentinel.leaks_in("planted", png_of(qr));
    // One code carries three parts, and each must be reported as read by zbar, so a decoder that
    // returned just the beginning of the text would fail here.
    for (const IdentityPart part : {IdentityPart::name, IdentityPart::first_name, IdentityPart::birth_date}) {
        EXPECT_TRUE(read_as(qr_leaks, part, "zbar")) << ::testing::PrintToString(qr_leaks);
    }

    // A label carries her name and first name by design, never her birth date; another job's page nothing.
    QTemporaryDir folder;
    // Reproduces the folder layout of a printer's recorded jobs. The look uses the files' place
    // and names to tell a printed page from an ordinary picture, so the names job writes below are
    // part of the test.
    const std::filesystem::path gdi = std::filesystem::path(folder.path().toStdString()) / "spool" / "Brother" / "gdi";
    std::filesystem::create_directories(gdi);
    // Writes the two files of a one-page job, tied together by their number: for job 2, 2.dc.json
    // with the call that names the document, and 2-1.png with the page. The streams are
    // temporaries, closed at the end of their statement, so both files are complete before the
    // look begins.
    const auto job = [&gdi](int seq, const char* document, const QString& text) {
        std::ofstream(gdi / (std::to_string(seq) + ".dc.json"))
            << nlohmann::json {{"calls", {{{"call", "start_doc"}, {"document", document}}}}}.dump();
        std::ofstream(gdi / (std::to_string(seq) + "-1.png"), std::ios::binary) << png_of(picture_of(text));
    };
    // Jobs 1 and 2 have the label's document name, so their names are accepted, but the birth date
    // on job 2 is not. Job 3 has another document name, and there the name alone is already a
    // leak.
    job(1, "Velmora posologie", QStringLiteral("LEFEVRE Marie"));
    job(2, "Velmora posologie", QStringLiteral("LEFEVRE 03/02/1958"));
    job(3, "Velmora ticket", QStringLiteral("Mme LEFEVRE"));
    std::vector<std::string> places;
    // Shortens each leak to file name and part, as in "2-1.png her birth date", by taking the path
    // up to " holds" and the text from "her " to the blank before the quote. The search for "her "
    // works on the full leak, path included: the printer folder's name ends in the letters "her",
    // but a slash and not a blank follows them.
    for (const std::string& leak : velmora::sim::identity_leaks(PATIENT, SentinelInputs {.folders = {gdi}})) {
        places.push_back(std::filesystem::path(leak.substr(0, leak.find(" holds"))).filename().string() + " "
                         + leak.substr(leak.find("her "), leak.find(" \"") - leak.find("her ")));
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::string> {"2-1.png her birth date", "3-1.png her name"}));
}

// Checks that a PDF made of pictures is turned into page images and read by OCR when its text
// layer gives nothing. The sheet comes from the counter's own drawing code, so a change in how it
// draws its pages is felt here.
TEST(IdentitySentinel, ReadsTheCountersRasterSheetsPageByPageWhereverTheyLand)
{
    if (!on_path("pdftotext") || !on_path("pdftoppm") || !on_path("tesseract")) {
        GTEST_SKIP()
            << "pdftotext, pdftoppm (poppler-utils) or tesseract is not installed: the pages of a PDF drawn as "
               "pictures are not read here";
    }
    // A step sheet as the counter draws it (its pages pictures in a PDF, no font: pdftotext reads nothing), written
    // by mistake into the counter's temporary folder under a name that carries none of her.
    QTemporaryDir folder;
    velmora::sim::CounterDesk desk(std::filesystem::path(folder.path().toStdString()) / "session",
                                   nlohmann::json {{"pharmacy_id", "PH-1"}}, "EPSON TM-T20III Receipt");
    velmora::entretien::StepFormData data;
    // Her name, first name and birth date are given to the form as its values, and the sheet's
    // pages show them. These three are the parts expected from the OCR at the end.
    data.engine.valeurs = {{"nom", PATIENT.nom}, {"prenom", PATIENT.prenom}, {"naissance", PATIENT.dob}};
    data.engine.date = QDateTime(QDate(2026, 12, 19), QTime(10, 15));
    std::vector<std::filesystem::path> produced;
    velmora::entretien::build_step_pdf(data, desk.temp_dir(), "avk", 1,
                                       velmora::entretien::build_thematic_step(nullptr, "avk", {"observance"}, 1), {},
                                       &produced);
    // ASSERT and not EXPECT, because the next lines read the first element: with an empty list,
    // going on would read past its end.
    ASSERT_EQ(produced.size(), 1U);
    const std::filesystem::path planted = desk.temp_dir() / "impression-0001.pdf";
    // The new name holds none of her, so a leak on this file can only come from its content. No
    // documents folder is passed to the look either, so no exemption for the design's documents
    // applies.
    std::filesystem::rename(produced[0], planted);

    const auto leaks = velmora::sim::identity_leaks(PATIENT, SentinelInputs {.folders = {desk.root()}});
    std::vector<std::string> found;
    for (const std::string& leak : leaks) {
        // Keeps the leaks of the planted file that came through the OCR of a drawn page. Whatever
        // else the look may report about the desk's folder is left out of the comparison, though
        // printed if it fails.
        if (leak.starts_with(planted.string() + " holds")
            && leak.find("drawn as a picture, read by OCR") != std::string::npos) {
            found.push_back(leak.substr(leak.find("her "), leak.find(" \"") - leak.find("her ")));
        }
    }
    std::sort(found.begin(), found.end());
    // An exact comparison: the three parts must be found, and each one time, as a part reported
    // twice for the file would add an entry.
    EXPECT_EQ(found, (std::vector<std::string> {"her birth date", "her first name", "her name"}))
        << ::testing::PrintToString(leaks);
}

// Plants her in many places of a session, beside two documents that may hold her, runs one look
// over the session's root, and then accounts for the leaks one by one. The final count makes it
// work both ways: a place not read fails, and so does one reported without cause.
TEST(IdentitySentinel, LooksIntoEveryFileAndNameOfTheSessionAndOnlyTheDesignsDocumentsAreSkipped)
{
    QTemporaryDir folder;
    velmora::sim::CounterDesk desk(std::filesystem::path(folder.path().toStdString()) / "session",
                                   nlohmann::json {{"pharmacy_id", "PH-1"}}, "EPSON TM-T20III Receipt");
    // RarAzuvuv's screen shows her: the simulation's own files are not the program's. The registry of the desk
    // file is the counter's, though: a value it wrote there holding her NIR is a leak.
    desk.show_billing_window(PATIENT);
    {
        // The file is parsed in full before the output stream opens, since opening that stream
        // empties the file. The block closes the reader before the look comes to the file.
        std::ifstream in(desk.desk_file());
        nlohmann::json contents = nlohmann::json::parse(in);
        contents["registry"]["HKCU"]["64"]["Software\\Velmora\\Last"] = {{"patient", "2 58 02 75 123 456 47"}};
        std::ofstream(desk.desk_file()) << contents.dump();
    }
    // At least two folders are expected, as the cases below plant files in the first and the
    // second. Passed to the look, they mark where the design's documents may lie.
    const auto documents = desk.patient_documents_folders();
    struct Case {
        const char* place;
        std::filesystem::path file;
        std::string content;
        // Where the leak is reported: the file, or its name.
        bool by_name = false;
    };
    // Each entry is meant to give exactly one leak, which the total at the end relies on. Cases
    // reported by name therefore have empty or harmless content, and the others a file name that
    // carries nothing of her. The documents-folder entries mark the exemption's limits: a name
    // with the birth date, a voucher's name with her name, a file that is not of the design's
    // form, and a document one folder too deep.
    const Case cases[] = {
        {"the temporary folder", desk.temp_dir() / "draft.json", R"({"prenom": "Marie-H\u00e9l\u00e8ne"})"},
        {"the data folder", desk.data_dir() / "config" / "queue.jsonl", "03/02/1958"},
        {"the home folder's cache", desk.home_dir() / ".cache" / "qt" / "state.bin", utf16(u"LEFÈVRE", true)},
        {"the runtime folder", desk.runtime_dir() / "state.json", "2 58 02 75 123 456"},
        {"the drive", desk.root() / "drives" / "C" / "Users" / "notes.txt", "Dupré"},
        {"the spooler", desk.spool_dir() / "EPSON" / "job-1.raw", "\x1B@Mme LEFEVRE\n"},
        {"a file's name", desk.temp_dir() / "Lefevre_export.pdf", "%PDF-1.4", true},
        {"a folder's name", desk.temp_dir() / "19580203" / "a.txt", "", true},
        {"a document's name carrying the birth date",
         documents[0] / "Angine" / "ANGINE_LEFEVRE_MARIE_03021958_20261219_101500.pdf", "", true},
        {"a voucher's name carrying the name",
         documents[0] / "Bons vaccination grippe" / "bon_grippe_LEFEVRE_20261219_101500.pdf", "", true},
        {"another file in a documents folder", documents[1] / "Angine" / "brouillon.txt", "Marie-Hélène"},
        {"a document deeper than a kind folder", documents[0] / "Angine" / "old" / "ANGINE_X_Y_20261219_101500.pdf",
         "03/02/1958"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(c.file.parent_path());
        std::ofstream(c.file, std::ios::binary) << c.content;
    }
    // The documents the design writes: their contents hold her by design, their names her names.
    const std::filesystem::path sheet
        = documents[0] / "Angine" / "ANGINE_LEFEVRE-DUPRE_Marie-Helene_20261219_101500.pdf";
    // Her names may stand in the sheet's file name but not in a voucher's, which is why this one
    // has just the time and a counter. The pair covers both documents folders and both kinds of
    // name.
    const std::filesystem::path voucher = documents[1] / "Bons vaccination grippe" / "bon_grippe_20261219_101500_2.pdf";
    for (const auto& file : {sheet, voucher}) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << compressed_pdf("LEFEVRE-DUPRE Marie-Helene 03/02/1958");
    }

    // A single look covers the files, a captured text and the desk file. The predicate takes the
    // simulation's own files out of the reading, while the desk file is handed over separately so
    // that its registry is still searched.
    const auto leaks = velmora::sim::identity_leaks(
        PATIENT,
        SentinelInputs {
            .folders = {desk.root()},
            .documents_folders = documents,
            .not_the_program_s = [&desk](const std::filesystem::path& file) { return desk.is_simulation_input(file); },
            .texts = {{"the counter's output", "[OK] Started\n[ENTRETIEN] Fiche 3 f\xC3\xA9vrier 1958"}},
            .desk_file = desk.desk_file(),
        });
    // In the folder case the planted file is an empty a.txt that carries nothing; the leak is
    // about the folder above it, so the path to expect is the parent's. The other cases are
    // expected under the planted file's own path.
    for (const Case& c : cases) {
        const std::filesystem::path where
            = c.by_name && c.content.empty() && c.file.filename() == "a.txt" ? c.file.parent_path() : c.file;
        const std::string prefix = (c.by_name ? "the name of " : "") + where.string() + " holds";
        const bool found = std::any_of(leaks.begin(), leaks.end(),
                                       [&prefix](const std::string& leak) { return leak.starts_with(prefix); });
        EXPECT_TRUE(found) << c.place << ": " << ::testing::PrintToString(leaks);
    }
    EXPECT_TRUE(std::any_of(leaks.begin(), leaks.end(),
                            [](const std::string& leak) { return leak.starts_with("the counter's output holds"); }));
    const std::string registry = "the registry in " + desk.desk_file().string() + " holds her NIR";
    // Counted instead of merely looked for: the NIR written in the registry must be told once, not
    // a second time through the reading of the desk file as a plain file.
    EXPECT_EQ(std::count_if(leaks.begin(), leaks.end(),
                            [&registry](const std::string& leak) { return leak.starts_with(registry); }),
              1)
        << ::testing::PrintToString(leaks);
    // The two exempt documents hold three parts of her, so a broken exemption would show here.
    // Leaks naming the desk file must be the registry's: the billing window shown above put her in
    // the rest of it too, and that belongs to the simulation.
    for (const std::string& leak : leaks) {
        EXPECT_EQ(leak.find(sheet.filename().string() + " holds"), std::string::npos) << leak;
        EXPECT_EQ(leak.find(voucher.filename().string() + " holds"), std::string::npos) << leak;
        EXPECT_TRUE(leak.find("desk.json") == std::string::npos || leak.starts_with(registry)) << leak;
    }
    // Twelve planted places, the counter's output and the registry: fourteen leaks. An extra one
    // means a place was reported twice or a permitted one was reported.
    EXPECT_EQ(leaks.size(), std::size(cases) + 2) << ::testing::PrintToString(leaks);
}

TEST(IdentitySentinel, AFileTooLargeToReadAtOnceIsReadAPieceAtATimeToItsEnd)
{
    QTemporaryDir folder;
    const std::filesystem::path log = std::filesystem::path(folder.path().toStdString()) / "session.log";
    {
        // The lines take 36 characters plus the digits of their number, so 450000 of them make
        // about 18.8 million bytes. The block closes the stream, without which the last part, her
        // name included, might not be on disk yet when the file is measured and read.
        std::ofstream out(log);
        for (int line = 0; line < 450'000; ++line) {
            out << "2026-11-16 09:30:00 [INFO] line " << line << " ok\n";
        }
        out << "patient Dupre\n";
    }
    // Guards the test's own meaning: if the piece size were raised so far that two pieces held the
    // whole file, the name would no longer lie where the test says, and this stops the test
    // instead of letting it pass for nothing.
    ASSERT_GT(std::filesystem::file_size(log), 2 * velmora::sim::LOOKED_INTO_PIECE_BYTES);
    // Her name past two pieces of a file over the size read at once (here 1 MiB): read, and told once.
    const auto leaks = velmora::sim::identity_leaks(
        PATIENT, SentinelInputs {.folders = {log.parent_path()}, .whole_max_bytes = std::size_t {1} << 20U});
    // Exactly one leak, although the file is read in several pieces. ASSERT because the first
    // element is read next.
    ASSERT_EQ(leaks.size(), 1U) << ::testing::PrintToString(leaks);
    EXPECT_TRUE(leaks[0].starts_with(log.string() + " holds her name")) << leaks[0];
}

TEST(IdentitySentinel, TheLookOverTheFoldersStopsWhereItIsAskedToBetweenEntriesOrWithinAFile)
{
    // Asked to stop after its first asks: before the fourth of ten files naming her, or after the first piece of a
    // file read a piece at a time whose last piece names her. What is past the stop is not read.
    struct Case {
        const char* what;
        bool large;
        int asks_before_stop;
        std::size_t most_leaks;
    };
    // For the ten small files the stop comes at the fourth ask, so at most three can have been
    // read. For the large file it comes at the third ask, before the last piece where her name is,
    // so nothing may be found. The limits are upper bounds: stopping earlier within a file, or
    // fewer reads, is accepted.
    const Case cases[] = {{"between entries", false, 3, 3}, {"within a file", true, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::filesystem::path root(folder.path().toStdString());
        if (c.large) {
            std::ofstream out(root / "session.log");
            for (int line = 0; line < 450'000; ++line) {
                out << "2026-11-16 09:30:00 [INFO] line " << line << " ok\n";
            }
            out << "patient Dupre\n";
        } else {
            for (int i = 0; i < 10; ++i) {
                std::ofstream(root / ("note-" + std::to_string(i) + ".txt")) << "patient Dupre";
            }
        }
        int asked = 0;
        const auto leaks = velmora::sim::identity_leaks(
            PATIENT,
            SentinelInputs {.folders = {root}, .whole_max_bytes = std::size_t {1} << 20U, .stop = [&asked, &c] {
                                // Counts its own calls. With a limit of 3, asks one to three
                                // answer no and the fourth yes, and later asks go on answering
                                // yes, so a look that asked again after the stop would get the
                                // same answer.
                                return ++asked > c.asks_before_stop;
                            }});
        // Shows that the stop really answered yes at least once. Without it, a look that did not
        // ask at all but happened to find little would pass the limit on leaks.
        EXPECT_GT(asked, c.asks_before_stop) << "the stop was never asked";
        EXPECT_LE(leaks.size(), c.most_leaks) << ::testing::PrintToString(leaks);
    }
}

// Compares two views of one session: the look at its end, which must find nothing because the
// files were removed, overwritten or are permitted, and the watch, which must have seen three of
// them while they still held her.
TEST(IdentitySentinel, TheSessionWatchedWhileTheCounterRunsShowsWhatWasGoneOrRewrittenByTheEnd)
{
    QTemporaryDir folder;
    velmora::sim::CounterDesk desk(std::filesystem::path(folder.path().toStdString()) / "session",
                                   nlohmann::json {{"pharmacy_id", "PH-1"}}, "EPSON TM-T20III Receipt");
    desk.show_billing_window(PATIENT);
    const auto documents = desk.patient_documents_folders();
    // The same policy serves the running watch and the look at the end. A difference between their
    // results thus comes from when they read and not from what they are allowed to skip.
    const SentinelInputs policy {
        .folders = {desk.root()},
        .documents_folders = documents,
        .not_the_program_s = [&desk](const std::filesystem::path& file) { return desk.is_simulation_input(file); },
        .desk_file = desk.desk_file()};
    const IdentitySentinel sentinel(PATIENT);
    // The sentinel is passed by its address. It and the policy are declared before the watch, so
    // they are destroyed after it and still exist for as long as the watch can call this look.
    const auto look = velmora::sim::session_look({&sentinel}, policy);
    // Shared between the watch's callback and the test's own code: the mutex guards the set of
    // files whose content was read and found to hold her, and the condition tells the waiting test
    // that the set has grown.
    std::mutex mutex;
    std::set<std::filesystem::path> read;
    std::condition_variable read_changed;
    velmora::sim::OutsideWatch watch({desk.root()}, {},
                                     [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                                         auto leaks = look(entry, name, bytes);
                                         // Names are left out, because the test waits for a file's
                                         // content to be read. A read that finds nothing, such as
                                         // one made just after the file was created and still
                                         // empty, does not count either; otherwise the test could
                                         // remove the file before her text was seen.
                                         if (!name && !leaks.empty()) {
                                             const std::scoped_lock lock(mutex);
                                             read.insert(entry);
                                             read_changed.notify_all();
                                         }
                                         return leaks;
                                     });
    ASSERT_TRUE(watch.watching());
    // This test's process stands for the counter.
    watch.watch_writes_of(::getpid());
    // Writes a file, waits until the watch has read her in it, then does what the counter would do
    // next. Without the wait, the removal could come before the read and the test would depend on
    // luck. The predicate also covers a read that was finished before the wait began. A failed
    // ASSERT in here leaves the lambda alone: the follow-up is not run, but the test goes on.
    const auto written_then = [&](const std::filesystem::path& file, const std::string& content, const auto& after) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        std::unique_lock lock(mutex);
        ASSERT_TRUE(read_changed.wait_for(lock, std::chrono::seconds(30), [&] { return read.contains(file); })) << file;
        lock.unlock();
        after(file);
    };
    const auto removed = [](const std::filesystem::path& file) { std::filesystem::remove(file); };
    // The kind folder of the document below, there before the planted files (its watch begins meanwhile).
    const std::filesystem::path sheet
        = documents[0] / "Angine" / "ANGINE_LEFEVRE-DUPRE_Marie-Helene_20261219_101500.pdf";
    // Made early so that the watch can already be following this folder when the draft is written
    // and renamed in it, with no wait in between.
    std::filesystem::create_directories(sheet.parent_path());
    // A temporary file holding her removed a second later, a state file overwritten with "{}", a spool sidecar
    // removed once its upload went.
    const std::filesystem::path temporary = desk.temp_dir() / "export-4411.tmp";
    const std::filesystem::path state = desk.data_dir() / "state.json";
    const std::filesystem::path sidecar = desk.data_dir() / "trevalix" / "spool" / "wph0001.json";
    written_then(temporary, "LEFEVRE-DUPRE;Marie-Helene", removed);
    // Opening with trunc empties the file before "{}" is written, so her birth date is gone from
    // it. What the end's look reads is the new content, while the watch has the old.
    written_then(state, R"({"last_birth": "03/02/1958"})",
                 [](const std::filesystem::path& file) { std::ofstream(file, std::ios::trunc) << "{}"; });
    written_then(sidecar, R"({"patient": "Marie-H\u00e9l\u00e8ne"})", removed);
    // A document written under its draft name (the replacing write's own), then named: the design's.
    const std::filesystem::path draft = velmora::core::fresh_temporary_path_for(sheet, "0e86a80381d3a8a6");
    // The draft name comes from the same function the real replacing write uses. The draft does
    // hold her, so it stays out of the leaks only if the watch recognises such a name as that of a
    // permitted document about to be put in place.
    std::ofstream(draft, std::ios::binary) << compressed_pdf("LEFEVRE-DUPRE 03/02/1958");
    std::filesystem::rename(draft, sheet);

    // What is left at the end holds none of her: the end's look alone finds nothing.
    EXPECT_EQ(velmora::sim::identity_leaks(PATIENT, policy), std::vector<std::string> {});
    const auto seen = watch.finish();
    std::vector<std::string> places;
    for (const std::string& leak : seen.leaks) {
        places.push_back(leak.substr(0, leak.find(" holds")));
    }
    std::sort(places.begin(), places.end());
    // The temporary file holds her name and her first name, so one path can be given by two leaks;
    // a rewritten file may also be read more than once. Sorting first puts equal paths side by
    // side, which unique needs to drop them.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // Neither the document nor its draft is listed, although both held her: their absence checks
    // the exemption under watch. The paths are sorted like those found, as the order in which the
    // watch reports is not part of the test.
    std::vector<std::string> expected {temporary.string(), state.string(), sidecar.string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(places, expected) << ::testing::PrintToString(seen.leaks);
}

// Builds a recorded request from its pieces. The path is copied first and then moved into the
// target, so the two assignments cannot change places. The target has no query text in it: the
// query is given just as name and value pairs. The content type is JSON for every request made
// here, uploads included.
velmora::fakes::RecordedRequest request(std::string method, std::string path, velmora::fakes::NameValues query,
                                        std::string body = {}, std::vector<velmora::fakes::RecordedPart> parts = {})
{
    velmora::fakes::RecordedRequest recorded;
    recorded.method = std::move(method);
    recorded.path = path;
    recorded.target = std::move(path);
    recorded.query = std::move(query);
    recorded.body = std::move(body);
    recorded.parts = std::move(parts);
    recorded.headers = {{"Content-Type", "application/json"}};
    return recorded;
}

// Sends one request at a time through the check. For each route it pairs the request as designed,
// which must give no leak though it carries her, with requests where she stands in another field,
// under another route or on another server.
TEST(IdentitySentinel, EachRequestFieldCarriesOnlyWhatItsRouteAllows)
{
    using velmora::sim::ELIGIBILITY_SERVER;
    using velmora::sim::HEALTH_DATA_SERVER;
    using velmora::sim::MAIN_SERVER;
    const velmora::fakes::NameValues by_name
        = {{"nom", "LEFÈVRE-DUPRÉ"}, {"prenom", "Marie-Hélène"}, {"dob", "03/02/1958"}};
    // She appears here in the four fields the record may carry: name, first name, the NIR among
    // the complements, and the birth date among the answers' fields. The cases below move the NIR
    // or the name elsewhere in the same kind of body, and then they must be reported.
    const std::string record_ok
        = R"({"patient_ref": "ab12", "patient_name": "LEFÈVRE-DUPRÉ", "patient_firstname": "Marie-Hélène",
              "complements": {"num_secu": "258027512345647"}, "answers": {"champs": {"naissance": "03/02/1958"}}})";
    // Holds four parts of her in a compressed page. The upload's file part may carry them, so this
    // request must come out without a leak even though the check is able to read them.
    const std::string pdf = compressed_pdf("LEFEVRE-DUPRE Marie-Helene 03/02/1958 2 58 02 75 123 456");
    struct Case {
        const char* what;
        std::string server;
        velmora::fakes::RecordedRequest request;
        // The parts of the identity that must be reported (none: the request is clean).
        std::vector<IdentityPart> leaked;
    };
    // Three cases turn on something finer than the field. The journal may carry her names with a
    // patient reference, but not when that reference is empty. An uploaded file's content is
    // permitted while its file name is not. A body that is no JSON has no fields to allow, so it
    // is reported even on a route that may carry her.
    const Case cases[] = {
        {"the eligibility query as designed",
         ELIGIBILITY_SERVER,
         request("GET", "/patient/eligibilities-by-name", by_name),
         {}},
        {"the insurance lookup as designed", ELIGIBILITY_SERVER, request("GET", "/patient/assurance", by_name), {}},
        {"a NIR added to the by-name query",
         ELIGIBILITY_SERVER,
         request("GET", "/patient/eligibilities-by-name", {{"nom", "X"}, {"nir", "2580275123456"}}),
         {IdentityPart::nir}},
        {"the birth date in the first name's value",
         ELIGIBILITY_SERVER,
         request("GET", "/patient/assurance", {{"nom", "X"}, {"prenom", "Marie 03/02/1958"}}),
         {IdentityPart::birth_date}},
        {"the name on another route of the eligibility server",
         ELIGIBILITY_SERVER,
         request("GET", "/patient/other", {{"nom", "LEFEVRE"}}),
         {IdentityPart::name}},
        {"the interview record as designed",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/record/", {}, record_ok),
         {}},
        {"the NIR in the record's answers",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/record/", {},
                 R"({"answers": {"nir": "2 58 02 75 123 456"}, "complements": {}})"),
         {IdentityPart::nir}},
        {"the name in the record's themes",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/record/", {}, R"({"themes": ["Lef\u00e8vre"]})"),
         {IdentityPart::name}},
        {"the journal's names with a patient file",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/log/", {},
                 R"({"patient_ref": "ab12", "patient_name": "LEFEVRE-DUPRE", "patient_firstname": "Marie-Helene"})"),
         {}},
        {"the journal's names without a patient file",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/log/", {},
                 R"({"patient_ref": "", "patient_name": "LEFEVRE-DUPRE", "patient_firstname": "Marie-Helene"})"),
         {IdentityPart::name, IdentityPart::first_name}},
        {"the enrolment as designed",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/renouvellement/comptoir/inscrire/", {},
                 R"({"nom": "LEFEVRE-DUPRE", "prenom": "Marie-Helene", "naissance": "03/02/1958"})"),
         {}},
        {"the birth date in the enrolment's comment",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/renouvellement/comptoir/inscrire/", {},
                 R"({"commentaire": "nee le 3 fevrier 1958"})"),
         {IdentityPart::birth_date}},
        {"the prescription upload as designed",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/ordonnances/upload/", {}, {},
                 {{"num_pharma", "PH-1", "", ""}, {"file", pdf, "wph0001.pdf", "application/pdf"}}),
         {}},
        {"the name in the uploaded file's name",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/ordonnances/upload/", {}, {},
                 {{"file", "%PDF-1.4", "Lefevre.pdf", "application/pdf"}}),
         {IdentityPart::name}},
        {"a body that is no JSON on a route that carries her",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/record/", {}, "patient_name=LEFEVRE"),
         {IdentityPart::name}},
        {"a pseudonymous route",
         HEALTH_DATA_SERVER,
         request("POST", "/api/v1/accompagnements/check/", {}, R"({"patient_ref": "ab12", "naissance": "1958-02-03"})"),
         {IdentityPart::birth_date}},
        {"the main server",
         MAIN_SERVER,
         request("POST", "/chat/api/eligibility-stats/", {}, R"({"n": "H\u00e9l\u00e8ne"})"),
         {IdentityPart::first_name}},
    };
    for (const Case& c : cases) {
        const auto leaks = velmora::sim::identity_leaks(PATIENT, SentinelInputs {.requests = {{c.server, c.request}}});
        for (const IdentityPart part : c.leaked) {
            EXPECT_TRUE(reports(leaks, part))
                << c.what << ": " << velmora::sim::part_label(part) << " in " << ::testing::PrintToString(leaks);
        }
        // The number of leaks has to equal the number of parts listed, so an extra part, or one
        // told twice, fails as well. For a request as designed the list is empty, and the count
        // must be zero.
        EXPECT_EQ(leaks.size(), c.leaked.size()) << c.what << ": " << ::testing::PrintToString(leaks);
    }
    // A header carries none of her.
    auto with_header = request("GET", "/patient/assurance", by_name);
    // The query is the one accepted for this route above, so the header is the sole cause for the
    // single leak expected below.
    with_header.headers.emplace_back("X-Patient", "Dupre");
    const auto leaks
        = velmora::sim::identity_leaks(PATIENT, SentinelInputs {.requests = {{ELIGIBILITY_SERVER, with_header}}});
    ASSERT_EQ(leaks.size(), 1U) << ::testing::PrintToString(leaks);
    // Also fixes how a leak tells its place: the server, the method and path, then the header by
    // its name, so that a reader can go straight to the request at fault.
    EXPECT_TRUE(leaks[0].starts_with("eligibility server GET /patient/assurance, header \"X-Patient\"")) << leaks[0];
}

TEST(OutsideWatch, LooksIntoEveryEntryMadeMeanwhileAtAnyDepthEvenOnceRemovedButNotIntoASimulationsOutput)
{
    // Knowing who makes and writes (where the system tells), who writes only, or nothing: the counter's files are
    // looked into alike.
    using Asked = velmora::sim::OutsideWatch::Asked;
    // Each mode gets a temporary folder, sentinel and watch of its own, so nothing seen in one can
    // count in the next.
    for (const Asked asked : {Asked::makers, Asked::writers, Asked::nothing}) {
        SCOPED_TRACE(asked == Asked::makers        ? "makers asked"
                         : asked == Asked::writers ? "writers asked"
                                                   : "inotify alone");
        QTemporaryDir folder;
        const std::filesystem::path root(folder.path().toStdString());
        const std::filesystem::path tmp = root / "tmp";
        const std::filesystem::path shm = root / "shm";
        std::filesystem::create_directories(tmp / "old");
        std::filesystem::create_directories(shm);
        std::filesystem::create_directories(root / "tmp" / "other-run");
        // An empty marker file tells that this folder is the output of a simulation. It is there
        // before the watch starts, as it would be for another run already under way.
        std::ofstream(tmp / "other-run" / velmora::sim::SIM_OUTPUT_MARK) << "";
        std::ofstream(tmp / "old" / "there-before.txt") << "LEFEVRE";
        const IdentitySentinel sentinel(PATIENT);
        // Set by the callback and waited for by the test. It is declared before the watch and so
        // outlives it, since the callback keeps a reference to it.
        velmora::core::Event removed_file_seen;
        velmora::sim::OutsideWatch watch(
            {tmp, shm}, {tmp / "this-run"},
            [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                auto leaks = sentinel.leaks_in(where_of(entry, name), bytes);
                // Set once her text was found in the file, not at the first sight of the file,
                // which may come between its creation and the writing. Removing it at that moment
                // would lose what the test wants seen.
                if (!name && entry.filename() == "short-lived.txt" && !leaks.empty()) {
                    removed_file_seen.set();
                }
                return leaks;
            },
            asked);
        ASSERT_TRUE(watch.watching());
        // This test's process stands for the counter.
        watch.watch_writes_of(::getpid());
        // Written and removed while the watch runs.
        std::ofstream(shm / "short-lived.txt") << "3 fevrier 1958";
        ASSERT_TRUE(removed_file_seen.wait(30.0));
        std::filesystem::remove(shm / "short-lived.txt");
        // Deep in folders made meanwhile, whatever their names.
        std::filesystem::create_directories(tmp / "a" / "b" / "c");
        // The folders are made one inside the other just before this write. An inotify watch
        // covers a single folder and not those below it, so the file may exist before its folder
        // is watched, and finding it means looking at what a new folder already contains.
        std::ofstream(tmp / "a" / "b" / "c" / "x.bin") << utf16(u"Hélène", true);
        std::ofstream(tmp / "old" / "changed.txt") << "2580275123456";
        std::ofstream(tmp / "Dupre.lock") << "";
        // Her name past the first 9 MiB of a file: read whole (once: a big file takes a while to read).
        const bool big_file = asked == Asked::makers;
        // 300000 lines of 36 characters and their number make about 12.5 million bytes, which puts
        // the last line well past 9 MiB.
        if (big_file) {
            std::ofstream big(tmp / "big.log");
            for (int line = 0; line < 300'000; ++line) {
                big << "2026-11-16 09:30:00 [INFO] line " << line << " ok\n";
            }
            big << "Dupre\n";
        }
        // The simulation's own output, this run's and another's.
        std::filesystem::create_directories(tmp / "this-run");
        // Both files hold her name and must not be reported: the first lies in the folder given to
        // the watch as this run's output, the second beside a marker file.
        std::ofstream(tmp / "this-run" / "x.txt") << "LEFEVRE";
        std::ofstream(tmp / "other-run" / "x.txt") << "LEFEVRE";

        const auto seen = watch.finish();
        std::vector<std::string> places;
        for (const std::string& leak : seen.leaks) {
            places.push_back(leak.substr(0, leak.find(" holds")));
        }
        std::sort(places.begin(), places.end());
        std::vector<std::string> expected {
            (shm / "short-lived.txt").string(), (tmp / "a" / "b" / "c" / "x.bin").string(),
            (tmp / "old" / "changed.txt").string(), "the name of " + (tmp / "Dupre.lock").string()};
        if (big_file) {
            // The expected list is written in sorted order, and third place keeps it so: big.log
            // comes after the folder a and before old. The entry for a name comes last because "t"
            // sorts after the slash that begins the paths. The list found is not freed of
            // duplicates, so a file reported twice would fail the comparison.
            expected.insert(expected.begin() + 2, (tmp / "big.log").string());
        }
        EXPECT_EQ(places, expected) << ::testing::PrintToString(seen.leaks);
        // This file holds her name but was there before the watch began and was not touched since,
        // while its neighbour changed.txt was written meanwhile. The neighbour's change must not
        // draw it in.
        EXPECT_EQ(std::count(seen.entries.begin(), seen.entries.end(), tmp / "old" / "there-before.txt"), 0);
    }
}

// Plays the same five entries under three levels of knowledge, once as the counter's and once as
// another program's. Where the author of an entry is known, another program's are left alone; with
// inotify alone nobody can be told apart, so they are checked alike.
TEST(OutsideWatch, KnowingWhoMakesAndWritesTheOtherProgramsEntriesAreLeftAloneNamesAndAll)
{
    // What the system tells decides whose entries are checked: another program of the machine (a parallel test
    // writing its own files) may name its entries as it likes.
    using Knowing = velmora::sim::OutsideWatch::Asked;
    struct Case {
        const char* what;
        Knowing asked;
        bool by_the_counter;
        std::vector<std::string> found;
    };
    // In sorted order, as the comparison needs. The last three are reported for their names;
    // job-output.txt for its content. The clean note inside the folder is not expected anywhere.
    const std::vector<std::string> all {"job-output.txt", "the name of Dupre.pdf", "the name of Helene",
                                        "the name of Lefevre.txt"};
    const std::vector<Case> cases {
        {"makers known, the counter's", Knowing::makers, true, all},
        {"makers known, another program's", Knowing::makers, false, {}},
        // A file renamed after it was written is checked under the name it was written with.
        {"writers known, the counter's",
         Knowing::writers,
         true,
         {"job-output.txt", "the name of Helene", "the name of Lefevre.txt"}},
        {"writers known, another program's", Knowing::writers, false, {}},
        {"inotify alone, the counter's", Knowing::nothing, true, all},
        {"inotify alone, another program's", Knowing::nothing, false, all},
    };
    // Cases whose mode the system did not grant are noted here and passed over, so that the others
    // are still played before the test declares itself skipped.
    std::vector<std::string> not_granted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::filesystem::path tmp(folder.path().toStdString());
        const IdentitySentinel sentinel(PATIENT);
        velmora::core::Event draft_read;
        velmora::sim::OutsideWatch watch(
            {tmp}, {},
            [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                // Set on any reading of the draft's content, whether or not something was found:
                // the draft is empty and can give no leak to wait for.
                if (!name && entry == tmp / "draft.tmp") {
                    draft_read.set();
                }
                return sentinel.leaks_in(where_of(entry, name), bytes);
            },
            c.asked);
        // A watch that asked for more than it was granted goes on with less. Playing the case then
        // would check another mode than the one it names, so the watch is asked what it really
        // knows.
        if ((c.asked == Knowing::makers && !watch.knows_makers())
            || (c.asked == Knowing::writers && !watch.knows_writers())) {
            not_granted.emplace_back(c.what);
            continue;
        }
        // This test's process stands for the counter, or for one of the others when the counter is a process none
        // of this test's descends from.
        watch.watch_writes_of(c.by_the_counter ? ::getpid() : std::numeric_limits<int>::max());
        std::ofstream(tmp / "job-output.txt") << "LEFEVRE 03/02/1958";
        std::ofstream(tmp / "Lefevre.txt") << "";
        std::filesystem::create_directory(tmp / "Helene");
        std::ofstream(tmp / "Helene" / "notes.txt") << "rien";
        // Renamed once its write was seen (as a program that writes a file under a draft name then moves it in).
        std::ofstream(tmp / "draft.tmp") << "";
        // Waits just in the cases where the draft is expected to be looked into. For another
        // program's file with its writer known, no reading comes, and the wait would run to its
        // end and fail the test.
        if (c.by_the_counter || c.asked == Knowing::nothing) {
            ASSERT_TRUE(draft_read.wait(30.0));
        }
        std::filesystem::rename(tmp / "draft.tmp", tmp / "Dupre.pdf");

        const auto seen = watch.finish();
        std::vector<std::string> places;
        for (const std::string& leak : seen.leaks) {
            const std::string place = leak.substr(0, leak.find(" holds"));
            const bool name = place.starts_with("the name of ");
            // Takes off the twelve characters of "the name of " to get at the path, makes it
            // relative to the temporary folder, whose random name differs from run to run, and
            // puts the prefix back.
            places.push_back((name ? "the name of " : "")
                             + std::filesystem::path(name ? place.substr(12) : place).lexically_relative(tmp).string());
        }
        std::sort(places.begin(), places.end());
        // job-output.txt holds her name and her birth date and so gives two leaks for one place.
        // Here the question is which entries were checked, not how many parts were found in them.
        places.erase(std::unique(places.begin(), places.end()), places.end());
        EXPECT_EQ(places, c.found) << ::testing::PrintToString(seen.leaks);
    }
    // Comes after the loop, so the cases that could be played have been checked by now. A failure
    // among them still counts: a test with a failed expectation is reported as failed even when it
    // also asks to be skipped.
    if (!not_granted.empty()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): "
                     << ::testing::PrintToString(not_granted) << " not played";
    }
}

// Covers three places that a reading of the watched folders' file contents would pass by: a file
// the counter writes outside those folders, an extended attribute, and the target of a symbolic
// link. Both the running watch and the look at the end are tried on them.
TEST(OutsideWatch, TheCountersFilesAnywhereTheirAttributesAndItsLinksTargetsAreLookedInto)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    const std::filesystem::path watched = root / "tmp";
    const std::filesystem::path elsewhere = root / "home" / ".cache";
    std::filesystem::create_directories(watched);
    std::filesystem::create_directories(elsewhere);
    const IdentitySentinel sentinel(PATIENT);
    // The folder for the cache file is deliberately not in the watched list. It can be reported
    // only because writes are followed anywhere, which requires the system to tell whose writes
    // they are, hence the test for it just below.
    velmora::sim::OutsideWatch watch(
        {watched}, {},
        [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
            return sentinel.leaks_in(where_of(entry, name), bytes);
        },
        velmora::sim::OutsideWatch::Asked::makers, velmora::sim::OutsideWatch::Writes::anywhere);
    if (!watch.knows_makers()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                        "and entries they are is not told";
    }
    // This test's process stands for the counter: a cache file outside the folders watched, a file tagged with an
    // extended attribute, a link whose target carries her birth date.
    watch.watch_writes_of(::getpid());
    std::ofstream(elsewhere / "state.bin") << "LEFEVRE";
    const std::filesystem::path tagged = watched / "tagged.txt";
    // The content is harmless, so a leak on this file can come from nothing but the attribute
    // added next.
    std::ofstream(tagged) << "rien";
    const std::string first_name = "Marie-H\xC3\xA9l\xC3\xA8ne";
    // Returns 0 on success. Some file systems keep no user attributes, and then the test goes on
    // without this part of its expectations. The size passed is that of the text without a
    // terminating zero, which is what the attribute will hold.
    const bool attributes = ::setxattr(tagged.c_str(), "user.patient", first_name.data(), first_name.size(), 0) == 0;
    // The target does not exist and need not: creating a link does not look at it. The link's own
    // name and the file system hold no content of hers, only the target's text does.
    std::filesystem::create_symlink("/nowhere/1958-02-03", watched / "last");

    const auto seen = watch.finish();
    std::vector<std::string> places;
    // Cut just before the quote, so the part stays in the text: "holds her name". These
    // comparisons thus check both the place and the part found there.
    for (const std::string& leak : seen.leaks) {
        places.push_back(leak.substr(0, leak.find(" \"")));
    }
    std::sort(places.begin(), places.end());
    std::vector<std::string> expected {(elsewhere / "state.bin").string() + " holds her name",
                                       (watched / "last").string() + " holds her birth date"};
    if (attributes) {
        expected.push_back("the extended attribute user.patient of " + tagged.string() + " holds her first name");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(places, expected) << ::testing::PrintToString(seen.leaks);

    // The end's look over a folder reads them too.
    places.clear();
    // Given the watched folder alone, this look cannot come upon the cache file written elsewhere,
    // so that one is not expected again. It also words the link differently, as "the target of"
    // the link, where the watch gives the link's path by itself.
    for (const std::string& leak : velmora::sim::identity_leaks(PATIENT, SentinelInputs {.folders = {watched}})) {
        places.push_back(leak.substr(0, leak.find(" \"")));
    }
    expected = {"the target of " + (watched / "last").string() + " holds her birth date"};
    if (attributes) {
        expected.push_back("the extended attribute user.patient of " + tagged.string() + " holds her first name");
    }
    std::sort(places.begin(), places.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(places, expected);
    // Left to the end so that the cache file and the link are checked in every case. The skip
    // merely records that the attribute could not be tried.
    if (!attributes) {
        GTEST_SKIP() << "this file system keeps no user extended attributes: they were not planted";
    }
}

// Gives the choice of folders a made-up environment and compares the whole list, so the order
// counts too: the two fixed temporary folders, then those the environment adds, then shared
// memory.
TEST(OutsideWatch, WatchesBothTemporaryFoldersTheInheritedOnesAndSharedMemory)
{
    // Stands in for the environment: a null pointer plays a variable that is not set, and any name
    // other than the two known here is answered as not set. The real environment of the machine
    // thus has no influence on the results.
    const auto folders = [](const char* tmpdir, const char* runtime = nullptr) {
        return velmora::sim::outside_folders([=](const std::string& name) -> std::optional<std::string> {
            const char* value = name == "TMPDIR" ? tmpdir : name == "XDG_RUNTIME_DIR" ? runtime : nullptr;
            return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        });
    };
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(folders(nullptr), (Paths {"/tmp", "/var/tmp", "/dev/shm"}));
    // A TMPDIR that lies under /tmp adds nothing, because /tmp is already in the list and covers
    // it. The next line's folder lies outside and is added before shared memory; the runtime
    // folder is held to the same rule in the last two lines.
    EXPECT_EQ(folders("/tmp/user-1"), (Paths {"/tmp", "/var/tmp", "/dev/shm"}));
    EXPECT_EQ(folders("/scratch/t"), (Paths {"/tmp", "/var/tmp", "/scratch/t", "/dev/shm"}));
    EXPECT_EQ(folders(nullptr, "/run/user/1000"), (Paths {"/tmp", "/var/tmp", "/run/user/1000", "/dev/shm"}));
    EXPECT_EQ(folders(nullptr, "/tmp/runtime-root"), (Paths {"/tmp", "/var/tmp", "/dev/shm"}));
}

} // namespace identity_sentinel_test
