#pragma once

// The questions of one chronic-care interview step: the catalogue's evaluation (interview 1 of the themed
// kinds), the groups of the themes the pharmacist chose (interviews 2 and 3), the fixed anticancer interviews,
// or, whenever the official-form engine describes the step, the engine's step, which then wins.

#include <optional>
#include <string>
#include <vector>

#include "ameli/ameli_fiches.h"
#include "entretien/chronic_catalogue.h"

namespace velmora::entretien {

struct StepSpec {
    std::string label{};
    std::vector<QuestionGroup> groups{};
    bool girerd = false;
    bool act = false;
    bool device = false;
    // Official anticancer steps: the internal sheet is one of the documents handed over.
    bool fiche_interne = false;
    // The engine's step (its questions `_ouinon`, forms `_ameli`, module `_module` and, once grafted, the
    // complements `_complements`); nothing for a catalogue step.
    std::optional<ameli::StepSpec> officielle{};

    const std::vector<ameli::StepItems>& ouinon() const;
    bool has_ouinon() const { return !ouinon().empty(); }
    bool has_ameli() const { return officielle && !officielle->_ameli.empty(); }
};

bool has_themes(const std::string& key);

// The engine's step for (key, num) as a panel step, or nothing (no engine, a kind it does not cover, no
// description, a description that fails).
std::optional<StepSpec> _etape_ameli(const ameli::AmeliFiches* fiches, const std::string& key, int num);

// The catalogue step of an engine step: its groups' titles and labels, no help box.
StepSpec from_official(ameli::StepSpec official);

StepSpec build_eval_step(const ameli::AmeliFiches* fiches, const std::string& key);
StepSpec build_thematic_step(const ameli::AmeliFiches* fiches, const std::string& key,
                             const std::vector<std::string>& themes, int num);
// The engine's step of an anticancer interview, else the catalogue's fixed step.
StepSpec build_fixed_step(const ameli::AmeliFiches* fiches, const std::string& key, int num);

} // namespace velmora::entretien
