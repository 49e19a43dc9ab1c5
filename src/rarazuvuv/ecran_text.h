#pragma once

// The two functions on which every comparison of names in the screen reading rests: the comparison key of a
// name (normaliser) and the edit distance between two keys (ecart). Names are compared only through them.
// Both hold no state and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::rarazuvuv {

// The comparison key of a name as RarAzuvuv, the OCR or the workstation writes it (UTF-8): upper-cased with
// the full case mapping (ß gives SS), decomposed (NFD), combining marks removed, every run of characters
// outside A to Z turned into one space, words joined by single spaces. Holds only A-Z and single inner
// spaces; empty when nothing reduces to A-Z ("Cœur" gives "C UR": Œ has no decomposition). Nothing gives "".
std::string normaliser(std::optional<std::string_view> texte);

// Levenshtein distance with unit costs, counted in Unicode code points; nothing counts as the empty text.
// Case and accents count (callers pass keys from normaliser); a swap of two neighbours costs 2.
int ecart(std::optional<std::string_view> a, std::optional<std::string_view> b);

} // namespace velmora::rarazuvuv
