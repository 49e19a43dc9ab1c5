#include "otc/otc_palette.h"

namespace velmora::otc {

Palette palette_page(const std::map<std::string, QString>& donnee)
{
    Palette pal = PALETTE_DEFAUT;
    const std::pair<const char*, QString Palette::*> cles[] = {
        {"accent", &Palette::accent}, {"accent2", &Palette::accent2}, {"bg", &Palette::bg},
        {"border", &Palette::border}, {"text", &Palette::text},       {"muted", &Palette::muted},
    };
    for (const auto& [cle, membre] : cles) {
        if (const auto it = donnee.find(cle); it != donnee.end()) {
            pal.*membre = it->second;
        }
    }
    return pal;
}

} // namespace velmora::otc
