#pragma once

// The field-name patterns of the engine: regular expressions searched anywhere in a name, case-insensitively
// with Unicode properties ("É" matches [ée], \b knows accented letters).

#include <string>

#include <QRegularExpression>

namespace velmora::ameli {

QRegularExpression motif(const char* pattern);

// Whether the pattern is found in the UTF-8 text.
bool cherche(const QRegularExpression& pattern, const std::string& text);

} // namespace velmora::ameli
