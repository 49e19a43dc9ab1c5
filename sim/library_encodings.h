#pragma once
// What Qt and the system's libraries write of a text, a date or bytes by themselves, read back for the identity
// check (text_readings): a QVariant's every value (a map's keys and values, a list's items, a date as a date), a
// QDataStream's dates, text held as UTF-32 (a std::wstring here), bytes written as hexadecimal digits with a
// separator (QByteArray::toHex(' '), toHex(':')), raw deflate data after a header.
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

} // namespace velmora::sim
