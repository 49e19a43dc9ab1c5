#pragma once
// The readings of bytes the identity check looks into: what a program or a library may have made of a text, undone.
// - the bytes as they are (UTF-8, or Windows-1252 where they are no UTF-8: see `folded`);
// - read as code page 850 (the Windows console's), when some bytes are no UTF-8;
// - read as UTF-16, little- and big-endian, from either byte, their runs of text as UTF-32 and the dates a
//   QDataStream wrote there (see library_encodings), when they hold zero bytes;
// - the hexadecimal strings of a PDF (<FEFF0048...>) and the ASCII85 strings of PostScript and PDF (<~...~>) as
//   bytes, read in turn;
// - every run of hexadecimal digits (also in pairs apart by a separator) and of base64 (either alphabet, or both)
//   long enough to be text, decoded, joined across the ends of the lines it is wrapped in (MIME's 76 characters,
//   PEM's 64, xxd's 60), base64 also from after a "/", "+", "-" or "_" within its run (a path's or a link's last
//   part: read as its bytes only) and again with the text's escapes undone ("%2F", "\/");
// - every zlib or gzip stream they hold, inflated, the bytes as a whole inflated when they are one whole raw deflate
//   stream or holds one after a header, every xz stream they hold, decoded, every member of a zip archive (its name and
//   its data), every value QSettings saved in an INI file ("@Variant(...)", "@DateTime(...)", a date as ISO 8601 and
//   dd/MM/yyyy; "@ByteArray(...)" as its bytes), every string and stream of a PDF as qpdf decodes it (its lossless
//   filters undone, each in turn and within the budget), every PDF's text as pdftotext reads it (the text a PDF draws
//   through its fonts' maps), every page of it that gives no text rendered by pdftoppm (a page that is a picture) and
//   read as an image is, and every image's as Tesseract reads it, all bounded in time, and its QR codes and barcodes as
//   zbar reads them, read in turn;
// and each of these with its escapes undone: JSON's \u escapes (surrogate pairs joined) and \/, percent-encoding
// ("+" a blank; QSettings' "%U0152" in a key), HTML's character references (&#233;, &#xE9;, &eacute;, &nbsp;), C's
// byte escapes as qDebug() writes them ("\xC3\x89"), the octal escapes of C, PostScript and PDF strings ("\311")
// and the escapes they share ("\n", "\("), RTF's (\'c9, \u233?); and apart, with its quoted-printable escapes
// undone (=C3=89).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sim {

struct TextReading {
    // How the text was read: "" for the bytes themselves, else "UTF-16LE", "inflated stream", "PDF string", ...
    std::string how {};
    std::string text {};
};

// Whether the programs and libraries that read a PDF's text and pages and an image's (pdftotext, pdftoppm, Tesseract,
// zbar) are run: each bounded in time on its own, they are left out where only the readings made here are wanted.
enum class ReadingEngines { run, none };

// Every reading of `bytes` as above; what inflating and decoding make is bounded (`decoded_max` bytes in all), and
// every reading takes time and memory in proportion to what it reads.
std::vector<TextReading> text_readings(std::string_view bytes, std::size_t decoded_max = std::size_t {64} << 20U,
                                       ReadingEngines engines = ReadingEngines::run);

// The escapes undone, as above (each sequence that is no valid escape kept as it is).
std::string unescaped(std::string_view text);

// The text read as code page 850, in UTF-8.
std::string from_cp850(std::string_view bytes);

// The streams of zlib or gzip data in `bytes`, inflated, each cut at `max` bytes.
std::vector<std::string> inflated_streams(std::string_view bytes, std::size_t max);

// A value QSettings saved in an INI file: "@ByteArray(", "@Variant(" or "@DateTime(" and what follows it to the value's
// end (its line's end or its closing quote), its escapes undone as QSettings reads them ("\x" hexadecimal, octal,
// "\n"...). A mark within a value is some of its bytes, not a value of its own: the values' bytes are at most the
// text's.
struct SettingsValue {
    enum class Kind { byte_array, variant, date_time };
    Kind kind = Kind::byte_array;
    std::string bytes {};
};
std::vector<SettingsValue> settings_values(std::string_view text);

// Every string of a PDF in UTF-8 and every stream decoded, as qpdf reads them; nothing when `bytes` is no PDF qpdf
// can read. A stream's filters are undone one at a time, and what each makes counts against `max` (the streams'
// bytes read too): decoding stops once `max` bytes are made in all, so that time and memory stay in proportion to the
// bytes and `max`. A stream whose filters qpdf cannot undo (or a lossy one: DCT's pixels hold no text) is left out.
// qpdf decodes nothing as it opens the file: it leaves cross-reference streams aside, and the objects an object stream
// holds are parsed from what the stream gave within the budget.
std::vector<std::string> pdf_texts(std::string_view bytes, std::size_t max);

} // namespace velmora::sim
