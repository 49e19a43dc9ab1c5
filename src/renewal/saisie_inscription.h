#pragma once

// The enrolment inputs: the rhythms offered, the check that decides whether an enrolment may be sent, and the
// forms in which the first-bag date, the phone number and the comment are sent. Pure functions: "today" is
// passed in by the caller.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QDate>
#include <nlohmann/json.hpp>

namespace velmora::renewal {

// The first-bag date lies at most this many days after today (days, not a calendar year).
inline constexpr int PROCHAINE_MAX_J = 365;
// Greatest length of the cleaned comment, in code points.
inline constexpr int COMMENTAIRE_MAX = 500;

struct Rythme {
    int jours;
    std::string_view libelle;
};

// The delivery rhythms offered at enrolment, in the order of their buttons.
inline constexpr std::array<Rythme, 4> RYTHMES{{{28, "28 jours"}, {30, "30 jours"}, {56, "2 mois"}, {84, "3 mois"}}};

// The first-bag date as typed (JJ/MM/AAAA, AAAA-MM-JJ, any separators): "" when nothing was typed, the ISO date
// when it is a real date from today to today + PROCHAINE_MAX_J days, nothing otherwise.
std::optional<std::string> prochaine_iso(std::string_view texte, const QDate& aujourd_hui);

// A phone number: "" when nothing was typed; ten digits beginning with 0 as five pairs ("06 12 34 56 78"); "+"
// or "00" then 11 to 15 digits as "+" and the digits; nothing otherwise.
std::optional<std::string> telephone_norme(std::string_view texte);

// The comment as it is sent: each line's blanks shrunk to one, line ends as LF, trimmed, cut to
// COMMENTAIRE_MAX code points and trimmed again.
std::string nettoyer_commentaire(std::string_view texte);

// "" when the enrolment may be sent, else the first failing key of "identite", "reglage", "prochaine",
// "telephone". `rythme` (7 to 180) and `restants` (1 to 12) are whole numbers or texts of one; null: not given.
std::string valider(std::string_view nom, std::string_view prenom, std::string_view naissance,
                    const nlohmann::json& rythme, const nlohmann::json& restants, std::string_view prochaine,
                    std::string_view telephone, const QDate& aujourd_hui);

} // namespace velmora::renewal
