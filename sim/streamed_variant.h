#pragma once
// A QVariant as QDataStream streams it (QSettings' "@Variant(...)" in Qt 4.0's format, "@DateTime(...)" in Qt 5.6's),
// read from any bytes in memory in proportion to them. QDataStream itself reserves what a list's or a map's count
// says before it reads an item (a count of a few bytes asks for gigabytes) and loads any type a type id names (a
// cursor or a pixmap, which end a program that has no GUI application): here each count and each length is bounded
// by the bytes left before anything is read or made, and only the types that hold text, numbers or dates are read.
//
// Read: numbers, booleans and characters, strings, byte arrays and URLs, lists, string lists, maps and hashes (as a
// map), dates, times and dates with times (a time zone's name read and left out: the date and the time are kept);
// a few fixed-size types of no text (rectangles, sizes, points, lines, UUIDs) are stepped over. Any other type, a
// length or a count beyond the bytes, or a nesting deeper than 32 ends the reading there: what was read before it is
// kept (a list's first items), a value read as nothing is an invalid QVariant.
#include <string_view>

#include <QDataStream>
#include <QVariant>

namespace velmora::sim {

QVariant streamed_variant(std::string_view data, QDataStream::Version version);

} // namespace velmora::sim
