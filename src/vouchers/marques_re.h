#pragma once

// The expression that finds a brand at the start of a word: "\b(" + the entries joined by "|" + ")", with no
// boundary after the group, so a brand also matches as the beginning of a longer word (PREVENAR13). Word
// characters are Unicode letters, digits and the underscore. No case folding: the texts searched are upper-cased
// first. Entries are expression fragments (ACT.?HIB), not escaped.

#include <span>
#include <string_view>

#include <QRegularExpression>

namespace velmora::vouchers {

// Compiled at once, so that the expression can be shared, read-only, by every thread that matches with it.
QRegularExpression marques_re(std::span<const std::string_view> marques);

} // namespace velmora::vouchers
