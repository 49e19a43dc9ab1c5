#pragma once

// The character sets, regular expressions and panel states with which the OCR text of RarAzuvuv's patient
// panel (the "Nom", "Prénom" and affiliation lines of the billing window) is read. Every pattern is compiled
// once, on first use, and is only ever matched afterwards, from any thread.

#include <array>
#include <string_view>

#include <QRegularExpression>

namespace velmora::counter {

// The capital letters a name may hold, written to be placed inside a bracketed character class.
inline constexpr std::string_view NAME_CHARS = "A-ZÀÂÄÉÈÊËÎÏÔÖÙÛÜÇ";
// Zero to three characters other than a Latin letter that OCR may put before a label (icon remnants).
inline constexpr std::string_view LABEL_JUNK = "[^A-Za-zÀ-ÿ]{0,3}";
// Badges that may stand before the first name in the panel.
inline constexpr std::array<std::string_view, 2> PRENOM_BADGES = {"EP", "EQ"};

// The three states of the panel, as texts.
inline constexpr std::string_view ENCART_PATIENT = "patient"; // somebody is loaded
inline constexpr std::string_view ENCART_VIDE = "vide";       // both labels read and nothing behind them
inline constexpr std::string_view ENCART_MASQUE = "masque";   // nothing can be decided

// The compiled patterns. "Search" patterns are looked for anywhere in their subject; the others carry their
// own "^" and are matched on a stripped line. All use Unicode properties (\b, \d, \s as Unicode defines them).
struct PanelPatterns {
    QRegularExpression panel_label;      // any label of the panel, searched in the whole text
    QRegularExpression ligne_nom;        // a Nom label line; group 1 = what follows the label
    QRegularExpression ligne_prenom;     // a Prénom label line; group 1 = what follows the label
    QRegularExpression valeur_encart;    // a word of at least 3 letters behind a label
    QRegularExpression dob4;             // JJ/MM/AAAA not touching other digits; groups day, month, year
    QRegularExpression affiliation_line; // the affiliation line (case-insensitive)
    QRegularExpression age_ans;          // "<1-3 digits> ans" (case-insensitive); group 1 = the digits
    QRegularExpression nom_value;        // a Nom line with its value; group 1 = the value
    QRegularExpression prenom_value;     // a Prénom line with its value; group 1 = the value
};

// The patterns, compiled on the first call.
const PanelPatterns& panel_patterns();

} // namespace velmora::counter
