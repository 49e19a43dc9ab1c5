#pragma once

// Unicode normalisation and full case folding on ICU. Qt's QString::normalized rewrites the string in place for
// every character it decomposes, so its cost grows with the square of the text; ICU's takes one pass. Every
// normalisation of a text that comes from outside goes through here.

#include <QString>

namespace velmora::core {

// The text in the given normalisation form (NFC, NFD, NFKC, NFKD), as QString::normalized gives it.
QString normalized(const QString& text, QString::NormalizationForm form);

// Unicode full case folding: "Straße" gives "strasse" (Qt's toCaseFolded keeps "ß").
QString full_case_fold(const QString& text);

} // namespace velmora::core
