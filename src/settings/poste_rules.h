#pragma once

// The workstation settings' pure rules and the ticket printer contract between the counter program and the two
// settings dialogs (workstation settings, ticket printer). Nothing here needs a widget, the disk or a printer:
// the counter number rules (cleaning the numbers the main server reports as taken, the first free number, the
// verdict on a number and whether it may be saved), the readable form of a printer name, the classified printer
// list and the outcome of a test ticket judged by the pharmacist.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/file/config_read.h"

namespace velmora::settings::poste {

// ---- counter number ---------------------------------------------------------------------------------------

inline constexpr int NUM_MIN = COUNTER_NUMBER_MIN; // no number
inline constexpr int NUM_MAX = COUNTER_NUMBER_MAX;

// Verdicts on a counter number.
inline constexpr std::string_view ETAT_ZERO = "zero";
inline constexpr std::string_view ETAT_CONFLIT = "conflit";
inline constexpr std::string_view ETAT_OK = "ok";

// Counter numbers 1 to 99 used by the pharmacy's other workstations.
using NumerosPris = std::set<int>;

// The numbers of the raw served list (null or a list of any values) that are whole numbers 1..99, repeats
// collapsed, `courant` removed when given. An integer is taken as it is, a real truncated toward zero, a text
// read as a whole decimal integer with blanks around and an optional sign, true as 1 and false as 0; any other
// value is skipped. A value that is not a list gives the empty set.
NumerosPris normaliser_pris(const nlohmann::json& valeurs, std::optional<long long> courant = std::nullopt);

// The smallest number from 1 to 98 that nobody uses, else 99 (taken or not).
int premier_libre(const NumerosPris& pris);

// ETAT_ZERO for 0 or nothing, ETAT_CONFLIT for a taken number, else ETAT_OK. No range check.
std::string_view etat(std::optional<long long> valeur, const NumerosPris& pris);

// Only a taken number is refused; 0 may be saved.
bool peut_enregistrer(std::optional<long long> valeur, const NumerosPris& pris);

// ---- ticket printer ---------------------------------------------------------------------------------------

// Printer kinds of the classified list, in the order the list shows them.
inline constexpr std::string_view GENRE_TICKET = "ticket";
inline constexpr std::string_view GENRE_AUTRE = "autre";
inline constexpr std::string_view GENRE_BUREAU = "bureau";

// Outcomes of a test ticket; the printer dialog also uses them as its states.
inline constexpr std::string_view TEST_ERREUR = "erreur";
inline constexpr std::string_view TEST_VALIDE = "valide";
inline constexpr std::string_view TEST_ESSAI_IMAGE = "essai_image";
inline constexpr std::string_view TEST_ECHEC = "echec";

// Print back-ends.
inline constexpr std::string_view BACKEND_STANDARD = "escpos";
inline constexpr std::string_view BACKEND_IMAGE = "gdi";
inline constexpr std::string_view BACKEND_EPSON_QR = "escpos_legacy";

// (sent, error text): sent is true when the ticket was handed to the printer; the error text may be missing.
using ResultatTest = std::pair<bool, std::optional<std::string>>;

// The current ticket printer and the program's actions on it, handed to the dialogs, which touch neither disk nor
// printer except through it. `tester` runs on a worker thread of the printer dialog, everything else on the GUI
// thread. After an activation or a removal the settings dialog brings `actif`, `nom` and `backend` in line.
struct ImprimantePoste {
    bool actif = false;
    // As Windows knows it; a printer shared by another workstation is "\\host\share". May be empty.
    std::string nom{};
    // A print back-end; empty counts as "escpos".
    std::string backend{};
    std::function<std::vector<std::string>()> lister{};
    std::function<ResultatTest(const std::string& nom, const std::string& backend)> tester{};
    // Makes that printer and back-end the workstation's ticket printer and switches printing on.
    std::function<void(const std::string& nom, const std::string& backend)> activer{};
    // Switches printing off; empty: the settings dialog offers no removal.
    std::function<void()> retirer{};
};

// (readable name, origin): "\\host\...\share" gives (share, "partagée par host"); any other name comes back
// trimmed with an empty origin.
std::pair<std::string, std::string> nom_affiche(std::string_view nom);

// What the classification uses of the printer detection rules.
struct JugeImprimante {
    std::function<bool(std::string_view)> est_bureau{};
    std::function<int(std::string_view)> score{};
    int seuil = 0;
};

// The detection rules of the ticket printing library.
JugeImprimante juge_detection();

// (trimmed name, kind) of each listed name, blanks and case-insensitive repeats dropped (the first occurrence
// wins), receipt printers first, then the others, then office printers, each kind in the listed order. Without
// a judge every printer is of kind GENRE_AUTRE.
std::vector<std::pair<std::string, std::string>> classer_imprimantes(
    const std::vector<std::string>& noms, const std::optional<JugeImprimante>& juge = juge_detection());

// (outcome, back-end to use next) of a test ticket.
std::pair<std::string, std::string> suite_du_test(bool envoye, bool sorti_correctement, std::string_view backend);

// The part of an error text a banner shows: the blanks at both ends removed, the first line, at most 120
// characters.
std::string cause_affichee(std::string_view erreur);

namespace detail {

// The text with its first character in upper case (full Unicode mapping), the rest untouched.
std::string _majuscule(std::string_view texte);

} // namespace detail

} // namespace velmora::settings::poste
