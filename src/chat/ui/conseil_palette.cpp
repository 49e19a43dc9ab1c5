#include "chat/ui/conseil_palette.h"

#include <cmath>

namespace velmora::ui {

QString couleur(const ChatPalette& palette, const std::string& key)
{
    const auto found = palette.find(key);
    return found == palette.end() ? QString() : found->second;
}

int taille_brute(double size)
{
    return static_cast<int>(std::lround(size));
}

} // namespace velmora::ui
