#pragma once

// Small record types shared by the interview and test sheets and by the rules they print: a labelled form
// field, a status banner (a level, a title and a message), a ticked checklist, and the identity fields of a
// sheet record by key.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::entretien {

// One field of a form: its key in the sheet record and the label printed before its value.
struct Champ {
    std::string_view key;
    std::string_view label;
};

// A recommendation or a notice shown on a panel and printed on its sheet.
struct StatusBanner {
    std::string level;
    std::string title;
    std::string message;
    // The pregnancy term in weeks, for the whooping-cough vaccination status only.
    std::optional<int> sa {};
    // The chronic-care molecule banner's plain-text version for the printed sheet.
    std::optional<std::string> message_pdf {};
    // Whether `message` is rich text of its own, its outside texts already escaped (the chronic-care molecule
    // banner). Otherwise the title and message are plain text ("INR < 2", "Score < 2", "Marche & santé"), escaped
    // wherever they enter rich text.
    bool message_is_markup = false;

    bool operator==(const StatusBanner&) const = default;
};

// One checklist of an interview: its title, its items and the state of each tick box, aligned on the items
// (a missing state counts as unticked).
struct ChecklistEntry {
    std::string titre;
    std::vector<std::string> items;
    std::vector<bool> coches;
};

// The texts of a panel's identity fields by key ("nom", "prenom", ...); a missing key is an empty text.
using ChampsFiche = std::map<std::string, std::string, std::less<>>;

// The value of a field, or the empty text when the record lacks it.
inline const std::string& champ(const ChampsFiche& champs, std::string_view key)
{
    static const std::string empty;
    const auto it = champs.find(key);
    return it == champs.end() ? empty : it->second;
}

} // namespace velmora::entretien
