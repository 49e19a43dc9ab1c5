#pragma once

// The abbreviations French pharmacies write on posology labels: the galenic form of a medicine, always shortened,
// and three cumulative tiers for a posology (units and forms, connectors, secondary precisions), tried from the
// plain text to the most abbreviated until the text fits one label; a text that fits at no tier is cut at word
// boundaries over numbered labels instead of being truncated. Texts are UTF-8; the rule tables are compiled once
// and only read, so every function may run on several threads at once.

#include <functional>
#include <string>
#include <vector>

namespace velmora::trevalix {

// Answers whether a candidate posology fits the posology area of one label.
using FitsPredicate = std::function<bool(const std::string&)>;

inline constexpr int MAX_TIER = 3;

// The medicine label with its galenic form abbreviated and its separators tidied; name and strength untouched.
std::string abbreviate_medicament(const std::string& label);

// The posology cleaned (single blanks, no blank before , ; . and no leading or trailing separator), then
// abbreviated by the first `tier` tiers (clamped to 0..3).
std::string abbreviate_posologie(const std::string& text, int tier);

struct FittedPosologie {
    std::string text;
    int tier = 0;
    bool fits = false;

    bool operator==(const FittedPosologie&) const = default;
};

// The first tier from 0 to 3 whose text `fits` accepts; when none does, the tier-3 text, 3 and false.
FittedPosologie fit_posologie(const std::string& text, const FitsPredicate& fits);

// The cleaned text cut at blanks into pages that `fits` accepts, never ending a page on a connector word (unless
// it is the page's only word); a word that fits nowhere stays whole on its own page, and the page reached at
// `max_pages` (raised to at least 2) carries the whole rest. Never an empty list.
std::vector<std::string> split_into_pages(const std::string& text, const FitsPredicate& fits, int max_pages = 3);

} // namespace velmora::trevalix
