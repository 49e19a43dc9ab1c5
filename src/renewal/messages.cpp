#include "renewal/messages.h"

#include <fmt/format.h>

#include "core/text_cap.h"

namespace velmora::renewal {

std::string message(std::string_view code)
{
    for (const auto& entree : MESSAGES) {
        if (entree.cle == code) {
            return std::string(entree.texte);
        }
    }
    // Another code comes from the service: it is shown on one line, and only its start.
    return fmt::format("Échec de l'enregistrement ({}).", core::elided(code, MESSAGE_CODE_MAX_OCTETS));
}

} // namespace velmora::renewal
