#pragma once

// The pure half of completing a docked panel's empty identity inputs from what the pharmacy software holds
// (the eligibility server's assurance route): which inputs are worth a lookup, the values an answer gives, and
// which inputs receive them. Nothing typed is ever overwritten, and a social-security number whose key does not
// match is never written. The widgets' side is the interview controller's.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>
#include <nlohmann/json.hpp>

namespace velmora::entretien {

// The current texts of a panel's inputs by key; a key that is absent is an input the panel does not have.
using TextesSaisie = std::map<std::string, std::string, std::less<>>;

// The empty inputs worth a lookup, in order: "naissance", "age" among the identity fields, then "num_secu",
// "regime" among the form complements. An input is empty when its trimmed text is.
std::vector<std::string> cibles_lgo(const TextesSaisie& champs, const TextesSaisie& complements);

// The completion values of an assurance answer (null as empty), in the order "naissance", "num_secu",
// "regime", each present only when non-empty: nothing unless "status" is exactly "ok"; the birth date only in
// the shape JJ/MM/AAAA; the number only when valid, in the card's grouping; the regime only for a nine-digit
// organisation code, labelled when its regime is known.
nlohmann::ordered_json valeurs_lgo(const nlohmann::ordered_json& res);

// One input to write.
struct EcritureLgo {
    enum class Cible { champ, complement };
    Cible cible = Cible::champ;
    std::string cle{};
    std::string valeur{};

    bool operator==(const EcritureLgo&) const = default;
};

// What `appliquer_lgo` writes, in order: for each value, the identity field then the complement of its key
// when present and empty; then an empty "age" field, when a "naissance" field exists, from the birth date as it
// will read after those writes (on `today`, the local date when not given).
std::vector<EcritureLgo> ecritures_lgo(const nlohmann::ordered_json& valeurs, const TextesSaisie& champs,
                                       const TextesSaisie& complements, std::optional<QDate> today = std::nullopt);

} // namespace velmora::entretien
