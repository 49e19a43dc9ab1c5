#pragma once

// The one text form in which the vouchers compare sale-line labels and names: upper case with the full Unicode
// mapping ("ß" -> "SS", accented letters keep their accent) and every run of white space reduced to one blank,
// none at either end. White space is the full Unicode set, the separators U+001C..U+001F included.
//
// Pure functions, safe from any thread. Texts cross the API as UTF-8; an invalid byte reads as U+FFFD.

#include <string_view>

#include <QString>

namespace velmora::vouchers {

// The words of `text` joined by one blank.
QString blancs_reduits(const QString& text);

// blancs_reduits of the upper-cased text.
QString majuscules_reduites(const QString& text);

QString depuis_utf8(std::string_view text);

} // namespace velmora::vouchers
