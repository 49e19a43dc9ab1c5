#include "renewal/messages.h"

#include <fmt/format.h>

namespace velmora::renewal {

std::string message(std::string_view code)
{
    for (const auto& entree : MESSAGES) {
        if (entree.cle == code) {
            return std::string(entree.texte);
        }
    }
    return fmt::format("Échec de l'enregistrement ({}).", code);
}

} // namespace velmora::renewal
