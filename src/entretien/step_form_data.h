#pragma once

// What the chronic-care step panel collects when the pharmacist generates a step: the part the official-form
// engine reads (identity, free texts and context extras by key, date, checklists, Girerd answers, official
// answers and complements) and what only the step sheet reads (asthma-control answers, inhaler, banners, act to
// bill, duration, the cycle's earlier conclusions). Kept in memory only, never stored.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ameli/ameli_types.h"
#include "entretien/chronic_banners.h"
#include "entretien/chronic_billing.h"

namespace velmora::entretien {

struct StepFormData {
    // `valeurs`: each field and free text trimmed, the context extras not already set, "duree_min"; `date`,
    // `checklists`, `scored`, `_ouverts`, `_complements`, `_ouinon` as the engine reads them.
    ameli::StepFormData engine{};
    std::string step{};
    std::optional<std::vector<std::optional<int>>> act{};
    std::optional<std::string> device{};
    std::optional<StatusBanner> banner_status{};
    std::optional<StepBilling> billing_status{};
    int duree_min = 1;
    std::optional<nlohmann::json> _conclusions_cycle{};

    std::string texte(const std::string& key) const { return engine.texte(key); }
};

} // namespace velmora::entretien
