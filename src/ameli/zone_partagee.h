#pragma once

// A zone of the official forms that several texts feed one after the other (the panel's notes, each maybe after
// its caption): when they do not all fit, a text that fits its share prints whole and the cut falls on the longer
// ones, each keeping a share of the zone, so that a short note is never dropped because another one is long.

#include <functional>
#include <string>
#include <vector>

namespace velmora::ameli::util {

// How a module cuts one text to a limit (`court`, or the module's own form of it).
using Coupe = std::function<std::string(const std::string& texte, int limite)>;

// The characters each text may take in a zone of `place` characters, given the texts' lengths: taken shortest
// first, a text no longer than an even share of what the others before it left takes its length; the longer
// ones share what remains evenly, the first of them in order taking the odd characters. When all fit, each takes
// its length; never more than `place` in all.
std::vector<int> parts_de_zone(const std::vector<int>& longueurs, int place);

// The texts that are not blank, blanks collapsed, joined by `separateur` within `limite` characters: whole when
// they all fit, a single text cut by `coupe` at `limite`, else each within its part (`parts_de_zone` of what the
// separators leave), a longer text cut by `coupe` at the longest limit whose result fits its part.
std::string zone_partagee(const std::vector<std::string>& textes, const std::string& separateur, int limite,
                          const Coupe& coupe);

// The same, each longer text cut by `court`.
std::string zone_partagee(const std::vector<std::string>& textes, const std::string& separateur, int limite);

} // namespace velmora::ameli::util
