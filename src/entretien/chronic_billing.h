#pragma once

// The acts billed for the chronic-care accompaniment interviews: per billing family, the act code and amount of
// each interview of the first year of the sequence and of the later years, the adhesion act, and the family of
// the oral anticancer molecules typed (never chosen when an association mixes two families).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entretien/molecule_fiches.h"

namespace velmora::entretien {

struct BillingPeriod {
    std::string code{};
    std::vector<int> steps{}; // euros, first interview first
    int total = 0;
};

struct BillingScheme {
    std::string famille{};
    BillingPeriod an1{};
    BillingPeriod suite{};
    int pec = 0;
};

struct AdhesionAct {
    std::string code{};
    std::string montant{};
    int pec = 0;

    bool operator==(const AdhesionAct&) const = default;
};

// The act to bill for one interview.
struct StepBilling {
    std::string code{};
    std::string famille{};
    std::optional<std::string> montant{}; // "15 €", nothing beyond the period's interviews
    int step = 1;
    int n_steps = 0;
    std::string total{};
    int pec = 0;
    bool annee_1 = true;
    AdhesionAct adhesion{};
    std::optional<std::string> molecule{}; // set by the step panel for the anticancer kind

    bool operator==(const StepBilling&) const = default;
};

// Family key -> scheme: "anticoag_asthme", "anticancer_lc", "anticancer_autres".
const std::map<std::string, BillingScheme>& billing_schemes();
const AdhesionAct& billing_adhesion();
// "AC1" -> "anticancer_lc", "AC2" -> "anticancer_autres".
const std::map<std::string, std::string>& billing_family_by_code();

// The act of interview `step` in year `cycle_index` of the sequence (year 1 or less: the first year; a step
// below 1 reads 1); nothing for an unknown family.
std::optional<StepBilling> billing_status(std::string_view family, int step = 1, int cycle_index = 1);

// (family, labels of the cited sheets joined by " + ") when the cited sheets carry exactly one known family;
// (nothing, nothing) otherwise.
std::pair<std::optional<std::string>, std::optional<std::string>>
anticancer_billing_family(std::string_view molecule, const MoleculeFiches& fiches);

// (label, code) of each cited sheet with a known code, when they carry more than one distinct code.
std::vector<std::pair<std::string, std::string>> anticancer_billing_conflict(std::string_view molecule,
                                                                             const MoleculeFiches& fiches);

} // namespace velmora::entretien
