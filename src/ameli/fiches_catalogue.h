#pragma once

// The data of the official-form engine beside the program (the `ameli` folder: blank forms under "fiches",
// questionnaires.json, decalages.json) and the registry that turns an interview kind and a step number into a
// step description. One object per program, handed to the step panel; its caches are filled at first use and
// never refreshed: a file that was missing or broken stays so until the program restarts.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ameli/ameli_types.h"
#include "ameli/margins_file.h"
#include "ameli/step_module.h"

namespace velmora::ameli {

// The interview kinds that produce official forms, in registry loading order.
inline constexpr std::array<const char*, 4> THEMES{"avk", "aod", "asthme", "anticancer"};

// The adhesion form added to the first interview of a kind, or nothing ("anticancer" has none).
std::optional<FormId> fiche_adhesion(const std::string& cle);

// True when `cle` is one of THEMES, compared exactly.
bool actif(const std::string& cle);

// Lower case, accents removed, every run of characters other than a-z and 0-9 made one blank, trimmed:
// "Avez-vous déjà OUBLIÉ ?" gives "avez vous deja oublie".
std::string _norm(const std::optional<std::string>& t);

using StepRegistry = std::map<std::pair<std::string, int>, std::shared_ptr<const StepModule>>;

class AmeliFiches {
public:
    // `base` is the `ameli` folder; `table` the step modules that can be loaded by name.
    AmeliFiches(std::filesystem::path base, StepModuleTable table);
    AmeliFiches(const AmeliFiches&) = delete;
    AmeliFiches& operator=(const AmeliFiches&) = delete;

    // The step of (cle, num), or nothing when no module covers it or the module fails to build it.
    std::optional<StepSpec> etape(const std::string& cle, int num) const;
    // The registry, loaded at the first call.
    const StepRegistry& modules() const;
    // The whole catalogue; empty when questionnaires.json is unreadable.
    const Catalogue& catalogue() const;
    // The fields of one form, empty when the form is not in the catalogue.
    const std::vector<CatalogueField>& champs(const FormId& fiche) const;
    // <base>/fiches/<theme>/<name>.pdf, whether or not the file exists.
    std::filesystem::path chemin_fiche(const FormId& fiche) const;
    // The margins of one form, an empty object when it has none (or when decalages.json is unreadable).
    Margins decalages(const FormId& fiche) const;

    const std::filesystem::path& base() const { return base_; }
    const MarginsFile& margins_file() const { return margins_; }

private:
    std::filesystem::path base_;
    StepModuleTable table_;
    MarginsFile margins_;
    mutable std::mutex mutex_;
    mutable std::optional<StepRegistry> modules_;
    mutable std::optional<Catalogue> catalogue_;
};

// The catalogue of a questionnaires.json content; throws std::runtime_error when its shape is not an object of
// lists of objects.
Catalogue parse_catalogue(const nlohmann::ordered_json& content);

} // namespace velmora::ameli
