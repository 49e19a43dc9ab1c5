#pragma once

// The error keys of the renewal service and their French texts. Keys are short ASCII words: some come from the
// service's answers, the others from the enrolment check and the client.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::renewal {

struct MessageErreur {
    std::string_view cle;
    std::string_view texte;
};

inline constexpr std::array<MessageErreur, 8> MESSAGES{{
    {"ferme", "Tavelle n'est pas activé sur ce poste."},
    {"injoignable", "Service injoignable : réessayez dans un instant."},
    {"identite", "Nom, prénom et date de naissance sont nécessaires."},
    {"reglage", "Indiquez le rythme et le nombre de renouvellements."},
    {"auth", "Poste non reconnu par le service (clé de la pharmacie)."},
    {"inconnu", "Aucun sac à remettre pour ce patient."},
    {"prochaine", "Prochaine délivrance : une date JJ/MM/AAAA, d'aujourd'hui à dans un an."},
    {"telephone", "Téléphone : 10 chiffres (06 12 34 56 78) ou un numéro international (+…)."},
}};

// The most bytes of a code of the service shown on screen.
inline constexpr std::size_t MESSAGE_CODE_MAX_OCTETS = 80;

// The text of a key of MESSAGES; any other key (another code of the service, "http_%d") gives
// "Échec de l'enregistrement (<key>).", the key on one line and cut to MESSAGE_CODE_MAX_OCTETS bytes.
std::string message(std::string_view code);

} // namespace velmora::renewal
