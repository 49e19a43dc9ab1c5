#pragma once

// The oral anticancer molecule sheets of anticancer_molecule_fiches.json, shipped beside the program, read once
// at their first use, and the lookups that turn the text of the step panel's molecule field into sheets: the
// single lookup (the longest matching name wins), the association lookup (one sheet per molecule cited, in the
// order typed), the patient-sheet links through the main server's redirect and the drop-down labels. After the
// first load the lookups work in memory only. GUI thread only: the one-time load takes no lock.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::entretien {

inline constexpr const char* FICHES_FILENAME = "anticancer_molecule_fiches.json";
// The largest sheets file read: the shipped one holds a few kilobytes.
inline constexpr std::size_t FICHES_MAX_BYTES = 4U * 1024U * 1024U;

// One sheet as the file gives it (members dci, brand, aliases, billing, schema_prise, effets_indesirables,
// interactions, grossesse_contraception, conduite_vehicules; all optional).
using MoleculeFiche = nlohmann::json;

// Where the file is looked for, and the base of the patient-sheet links.
struct MoleculeFichesSource {
    // The unpack folder of a self-unpacking package, only when the program runs from one.
    std::optional<std::filesystem::path> unpack_dir{};
    // The program's own folder.
    std::filesystem::path program_dir{};
    // The main server's base address (VELMORA_BASE_URL when set, even empty).
    std::string base_url{};
};

// The sheets of the file's bytes: strict UTF-8 JSON (a byte-order mark refused) holding an object whose "fiches",
// when present, is a list; read through the depth-guarded reader. Throws std::runtime_error, saying why in a
// fixed text, for anything else.
std::vector<MoleculeFiche> parse_molecule_fiches(std::string_view bytes);

// A text member of a sheet; absent, null, empty or not a text all give "".
std::string fiche_text(const MoleculeFiche& fiche, const char* member);
// `brand`, else `dci`.
std::string fiche_label(const MoleculeFiche& fiche);

// Lower case, then every character outside a-z deleted ("Létrozole 2,5 mg" gives "ltrozolemg").
std::string _norm_mol(std::string_view s);

class MoleculeFiches {
public:
    explicit MoleculeFiches(MoleculeFichesSource source);
    MoleculeFiches(const MoleculeFiches&) = delete;
    MoleculeFiches& operator=(const MoleculeFiches&) = delete;

    // The first existing regular file among the unpack folder, the program folder and its parent.
    std::optional<std::filesystem::path> _fiches_path() const;
    // The sheets, loaded at the first call; an absent or unreadable file gives an empty list, logged once.
    const std::vector<MoleculeFiche>& _load_molecule_fiches() const;

    // The sheet whose normalised name is the longest found in the normalised text; earlier sheets win ties.
    const MoleculeFiche* anticancer_fiche_for(std::string_view text) const;
    // The text split at "+ , ; / &" and " et "; one sheet per part, each dci once, in the order typed. With at
    // most one non-blank part, the single lookup on the whole text.
    std::vector<const MoleculeFiche*> anticancer_fiches_for(std::string_view text) const;
    // (label, "<base>/chat/fiche-omedit/<dci>/") per cited sheet that has a dci.
    std::vector<std::pair<std::string, std::string>> anticancer_fiches_omedit(std::string_view molecule) const;
    // "Brand (DCI)" or the one name, without duplicates, sorted by case-folded code points.
    std::vector<std::string> anticancer_molecule_choices() const;

private:
    const MoleculeFichesSource source_;
    mutable std::optional<std::vector<MoleculeFiche>> cache_{};
};

} // namespace velmora::entretien
