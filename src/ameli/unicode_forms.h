#pragma once

// The Unicode operations the engine compares and writes texts with: normalisation forms, full case folding
// (ICU: Qt's folding keeps "ß") and Python's white-space splitting.

#include <string>
#include <vector>

#include <QString>

namespace velmora::ameli {

QString nfc(const QString& text);
QString nfd(const QString& text);
// Unicode full case folding: "Straße" gives "strasse".
QString full_case_fold(const QString& text);
// The pieces between runs of white space (Python's str.split() without argument), no-break spaces included.
std::vector<QString> split_on_space(const QString& text);
// The pieces joined by one blank.
QString collapse_spaces(const QString& text);
// Number of code points.
qsizetype code_points(const QString& text);

} // namespace velmora::ameli
