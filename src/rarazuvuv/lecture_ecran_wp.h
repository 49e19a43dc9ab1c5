#pragma once

// Reading RarAzuvuv's billing screen: what one read gives (ScreenRead), the whitelist of the controls that are
// ever read, and what the reading thread needs of the screen tracker it feeds.
//
// The module is split by concern:
//   ecran_reader.h  one read of the whitelisted controls, and RarAzuvuv's pulse (LecteurFenetres)
//   ecran_text.h    the comparison key of a name and the edit distance (normaliser, ecart)
//   ecran_thread.h  the thread "lecture-ecran-wp" that times the reads and feeds the tracker

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::rarazuvuv {

// RarAzuvuv's control identifiers (GetDlgCtrlID) of the billing screen. No other control is ever read: never
// the social-security number, the address, the telephone number or the insurance fund.
inline constexpr int NOM = 11542;           // the patient's last name
inline constexpr int PRENOM = 11543;        // the patient's first name
inline constexpr int NAISSANCE = 11544;     // the patient's birth date
inline constexpr int AGE = 11641;           // the patient's age
inline constexpr int ASSURE_NOM = 11531;    // the insured person's last name
inline constexpr int ASSURE_PRENOM = 11532; // the insured person's first name
inline constexpr int TOTAL = 11589;         // the running total of the sale
inline constexpr int EAN = 10651;           // the barcode of the last product displayed
inline constexpr int LIBELLE = 10650;       // the label of the last product displayed
inline constexpr int PRIX_PUBLIC = 10501;   // the public price of the last product displayed

inline constexpr std::array<int, 10> CHAMPS = {NOM,   PRENOM, NAISSANCE, AGE,     ASSURE_NOM,
                                               ASSURE_PRENOM, TOTAL,     EAN,     LIBELLE, PRIX_PUBLIC};

// The whitelist as a set, the form the reader keeps.
inline std::set<int> champs_par_defaut()
{
    return {CHAMPS.begin(), CHAMPS.end()};
}

// The file name of RarAzuvuv's process image, in lower case.
inline constexpr std::string_view EXE = "wpharma.exe";

// The longest text kept from one control, in UTF-16 code units (the control's wide characters).
inline constexpr int TEXTE_MAX = 2000;

// Texts of the whitelisted controls that answered, by control id. Each text is UTF-8, at most TEXTE_MAX wide
// characters, carriage returns and line feeds turned into spaces, then trimmed. An empty text is a value: the
// control exists and is empty.
using ScreenFields = std::map<int, std::string>;

// One read of the billing screen: nothing when RarAzuvuv is not running; an empty map when it runs without its
// billing screen (or when none of its whitelisted controls answered).
using ScreenRead = std::optional<ScreenFields>;

// What the reading thread uses of the screen tracker. Every member must be set; the tracker guards its own
// state, since other threads call it too.
struct TrackerFeed {
    // Hands one read to the tracker (a map, an empty map or nothing).
    std::function<void(const ScreenRead&)> appliquer{};
    // True when neither a patient nor a sale with content is on screen.
    std::function<bool()> au_repos{};
    // No read will come until reprendre (a measuring pause starts).
    std::function<void()> suspendre{};
    std::function<void()> reprendre{};
    // True while suspended.
    std::function<bool()> en_pause{};

    bool complet() const { return appliquer && au_repos && suspendre && reprendre && en_pause; }
};

// The feed of a tracker object that offers these five members; the feed shares its ownership.
template <class Tracker>
TrackerFeed feed_of(std::shared_ptr<Tracker> tracker)
{
    if (!tracker) {
        throw std::invalid_argument("feed_of: no tracker");
    }
    return {
        .appliquer = [tracker](const ScreenRead& read) { tracker->appliquer(read); },
        .au_repos = [tracker] { return static_cast<bool>(tracker->au_repos()); },
        .suspendre = [tracker] { tracker->suspendre(); },
        .reprendre = [tracker] { tracker->reprendre(); },
        .en_pause = [tracker] { return static_cast<bool>(tracker->en_pause()); },
    };
}

} // namespace velmora::rarazuvuv
