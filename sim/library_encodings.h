#pragma once
// What Qt and the system's libraries write of a text, a date or bytes by themselves, read back for the identity
// check (text_readings): a QVariant's every value (a map's keys and values, a list's items, a date as a date), a
// QDataStream's dates, text held as UTF-32 (a std::wstring here), bytes written as hexadecimal digits with a
// separator (QByteArray::toHex(' '), toHex(':')), raw deflate data after a header, bytes as base64 and hexadecimal
// digits wherever they begin and in the lines an encoder wraps them in (MIME, PEM, xxd), PostScript's and PDF's
// ASCII85 strings.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QVariant;

namespace velmora::sim {

// Every text a value holds, one a line, read by what Qt offers for it: a map's keys and values and a list's items
// (to `depth` levels), a date or a date and time as ISO 8601 and dd/MM/yyyy, bytes as they are, anything else as
// its text.
std::string variant_text(const QVariant& value, int depth = 8);

// The dates a QDataStream wrote (a QDate, and a QDateTime's date: its Julian day as a 64-bit number, either byte
// order), as ISO 8601, one a line; only the days from 1850 to 2100.
std::string streamed_dates(std::string_view bytes);

// The runs of text `bytes` hold as UTF-32, little- and big-endian from each of the four bytes, in UTF-8, one a line
// (a run of at least three characters).
std::string utf32_runs(std::string_view bytes);

// Every run of hexadecimal pairs each apart from the next by one same separator (a blank, a colon, a dash...),
// long enough to be text, as bytes, one a line.
std::string separated_hex_runs(std::string_view bytes);

// Raw deflate streams (no header of their own) beginning after some header, within the first `offsets` bytes but
// the first: each that inflates to its end, inflated, each cut at `max` bytes in all.
std::vector<std::string> raw_deflate_streams(std::string_view bytes, std::size_t offsets, std::size_t max);

// Whether a character is one of base64's, either alphabet.
bool base64_character(char c);

// What the runs of base64 (either alphabet, joined across the lines they are wrapped in) of a text decode to, one
// per line: `aligned` each from its first character; `shifted` each from after a "/", "+", "-" or "_" in it, where
// the base64 may begin (a path's or a link's last part), for each of the three other alignments, the first such
// place of each (decoding from there decodes every later base64 of that alignment too).
struct Base64Runs {
    std::string aligned {};
    std::string shifted {};
};

// Only the runs that hold one of `around` (sorted places in `bytes`), when it is given.
Base64Runs base64_runs(std::string_view bytes, const std::vector<std::size_t>* around = nullptr);

// Every run of hexadecimal digits long enough to be text (joined across the lines they are wrapped in), as bytes
// (an odd digit at its end left out), one per line.
std::string hex_runs(std::string_view bytes);

// The bytes of every ASCII85 string of PostScript and PDF ("<~...~>"): five characters from "!" to "u" for four bytes,
// "z" for four zero bytes, blanks left out, a last group of fewer characters padded; a string with another character
// is none.
std::vector<std::string> ascii85_strings(std::string_view bytes);

} // namespace velmora::sim
