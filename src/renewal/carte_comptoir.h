#pragma once

// What the counter shows about a patient's renewal: the bag card built from the service's state of that patient
// (`carte`), the confirmation of a bag handed over from a scanned label (`carte_remis`), and the reading of the
// service's dates (`_jour`). Pure functions: "today" is passed in by the caller.

#include <optional>
#include <string>

#include <QDate>
#include <nlohmann/json.hpp>

namespace velmora::renewal {

// Days before its due date from which a bag still to prepare is announced at the counter.
inline constexpr int PREPARATION_J = 7;

// One card: a title, one sentence, and the label of its single action (none: the card offers no action).
struct CounterCard {
    std::string titre;
    std::string texte;
    std::optional<std::string> bouton;

    bool operator==(const CounterCard&) const = default;
    // {"titre", "texte", "bouton"}, "bouton" null when there is none: the form the hub's signal carries.
    nlohmann::json to_json() const;
    // The card of that form; missing texts read as empty, a "bouton" that is not a text as none.
    static CounterCard from_json(const nlohmann::json& contenu);
};

// A date sent by the server: the first ten characters of its text read as an ISO date (AAAA-MM-JJ, or the basic
// AAAAMMJJ). Nothing for anything unreadable (missing leading zeros, an impossible date, a value not a text).
std::optional<QDate> _jour(const nlohmann::json& valeur);

// The card a patient's state gives at the counter, or nothing to show: a prepared bag ("pret") whatever its
// date, a bag to prepare ("a_preparer") from PREPARATION_J days before its date on. No card without enrolment
// or without a readable due date.
std::optional<CounterCard> carte(const nlohmann::json& etat, const QDate& aujourd_hui);

// The confirmation of a bag handed over by its label, from the service's answer (null counts as empty). It never
// carries an action.
CounterCard carte_remis(const nlohmann::json& data);

// A date as "JJ/MM".
std::string jour_mois(const QDate& date);

} // namespace velmora::renewal
