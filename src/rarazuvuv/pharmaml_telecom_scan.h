#pragma once

// Finding the parts of RarAzuvuv's PharmaML telecom log: the header lines and, after each, the first envelope.
// Both searches take one pass over the text whatever it holds: a log line that never ends, or envelopes that are
// opened and never closed, cost what their length costs.

#include <cstddef>
#include <optional>
#include <vector>

#include <QRegularExpressionMatch>
#include <QString>
#include <QStringView>

namespace velmora::rarazuvuv::detail {

// A header line is about a hundred characters; a longer line is not read as one.
inline constexpr qsizetype MAX_HEADER_LINE = 1024;

// The header matches in the text, in order: what a global match of the header pattern (multi-line, "\n" ending
// lines) gives, among the lines no longer than MAX_HEADER_LINE. Group 1 is the date and time, group 2 the word
// "Request" or "Response".
std::vector<QRegularExpressionMatch> header_matches(const QString& text);

// Where the first envelope of the text lies: the shortest text from a start tag of an element named
// CSRP_ENVELOPPE (with or without a namespace prefix, the name ending a word) to the first end tag with the same
// qualified name, then optional white space and ">". Nothing when no start tag is ever closed.
struct TextSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};
std::optional<TextSpan> first_envelope(QStringView text);

} // namespace velmora::rarazuvuv::detail
