#pragma once

// UTF-8 texts through QString: the conversion and the two trims the code base uses. ASCII-only trims are in
// core/ascii.h (ascii_trim).
//
// White space comes in two sets here:
//   - Python's (str.strip(), str.split()): QChar::isSpace plus the separators U+001C..U+001F;
//   - Qt's (QString::trimmed): QChar::isSpace alone, the four separators kept.
// Conversions from UTF-8 read an invalid byte as U+FFFD, so a trimmed UTF-8 text comes back valid.

#include <string>
#include <string_view>

#include <QChar>
#include <QString>

namespace velmora::core {

// The UTF-8 text as a QString.
QString qstring(std::string_view text);

// Python's str.isspace() for one UTF-16 unit: tab, line feed, vertical tab, form feed, carriage return, the
// separators U+001C..U+001F, U+0085 and the Unicode space, line and paragraph separators (U+00A0, U+2003, ...).
bool is_python_space(QChar c);

// Whether one UTF-16 unit ends a line as Python's str.splitlines() reads it: line feed, carriage return, vertical
// tab, form feed, the separators U+001C..U+001E, U+0085 and the Unicode line and paragraph separators.
bool is_line_break(char16_t c);

// Python's str.strip(): the text without Python white space at either end.
QString python_trimmed(const QString& text);
std::string python_trimmed_utf8(std::string_view text);

// The UTF-8 text without, at either end, what shows nothing: Python white space, format characters (Unicode
// category Cf: the zero-width space and joiners, the word joiner, the byte-order mark, bidirectional controls...)
// and the other default-ignorable code points (the combining grapheme joiner, the Hangul fillers, variation
// selectors). Those inside the text stay. A value that leaves nothing shows blank.
std::string visibly_trimmed_utf8(std::string_view text);

// QString::trimmed over a UTF-8 text: like python_trimmed_utf8 but keeping U+001C..U+001F.
std::string qt_trimmed_utf8(std::string_view text);

// Whether one UTF-16 unit is a bidirectional formatting character (`is_bidi_control` of text_cap).
bool is_bidi_control(QChar c);

// The text as it may be printed on a document: line feeds kept, a tab made one blank, every other control
// character (U+0000..U+001F, U+007F..U+009F) and every bidirectional formatting character dropped, so that a
// value typed or read from outside cannot hide in an invisible character, end a text early or reorder what the
// reader sees. Every writer of a printed document (official forms, vouchers, interview sheets) passes its texts
// through it.
QString printable_text(const QString& text);
std::string printable_text_utf8(std::string_view text);

} // namespace velmora::core
