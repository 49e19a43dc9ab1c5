#include "entretien/chronic_billing.h"

#include <algorithm>
#include <set>

namespace velmora::entretien {

namespace {

std::string euros(int amount) { return std::to_string(amount) + " €"; }

} // namespace

const std::map<std::string, BillingScheme>& billing_schemes()
{
    static const std::map<std::string, BillingScheme> schemes{
        {"anticoag_asthme", {"anticoagulants oraux / asthme", {"ASI", {15, 15, 20}, 50}, {"ASS", {10, 20}, 30}, 70}},
        {"anticancer_lc",
         {"anticancéreux — long cours / hormonothérapie", {"AC1", {15, 15, 30}, 60}, {"AC3", {10, 20}, 30}, 100}},
        {"anticancer_autres", {"anticancéreux — autres molécules", {"AC2", {15, 15, 50}, 80}, {"AC4", {10, 20}, 30}, 100}},
    };
    return schemes;
}

const AdhesionAct& billing_adhesion()
{
    static const AdhesionAct adhesion{"TAC", "0,01 €", 100};
    return adhesion;
}

const std::map<std::string, std::string>& billing_family_by_code()
{
    static const std::map<std::string, std::string> families{{"AC1", "anticancer_lc"}, {"AC2", "anticancer_autres"}};
    return families;
}

std::optional<StepBilling> billing_status(std::string_view family, int step, int cycle_index)
{
    const auto it = billing_schemes().find(std::string(family));
    if (it == billing_schemes().end()) {
        return std::nullopt;
    }
    const BillingScheme& scheme = it->second;
    const bool first_year = cycle_index <= 1;
    const BillingPeriod& period = first_year ? scheme.an1 : scheme.suite;
    const std::size_t index = static_cast<std::size_t>(std::max(1, step) - 1);
    return StepBilling{
        .code = period.code,
        .famille = scheme.famille,
        .montant = index < period.steps.size() ? std::optional<std::string>(euros(period.steps[index])) : std::nullopt,
        .step = static_cast<int>(index) + 1,
        .n_steps = static_cast<int>(period.steps.size()),
        .total = euros(period.total),
        .pec = scheme.pec,
        .annee_1 = first_year,
        .adhesion = billing_adhesion(),
        .molecule = std::nullopt,
    };
}

std::pair<std::optional<std::string>, std::optional<std::string>>
anticancer_billing_family(std::string_view molecule, const MoleculeFiches& fiches)
{
    const std::vector<const MoleculeFiche*> cited = fiches.anticancer_fiches_for(molecule);
    std::set<std::string> families;
    for (const MoleculeFiche* fiche : cited) {
        const auto it = billing_family_by_code().find(fiche_text(*fiche, "billing"));
        if (it != billing_family_by_code().end()) {
            families.insert(it->second);
        }
    }
    if (families.size() != 1) {
        return {std::nullopt, std::nullopt};
    }
    std::string labels;
    for (const MoleculeFiche* fiche : cited) {
        labels += (labels.empty() ? "" : " + ") + fiche_label(*fiche);
    }
    return {*families.begin(), labels};
}

std::vector<std::pair<std::string, std::string>> anticancer_billing_conflict(std::string_view molecule,
                                                                             const MoleculeFiches& fiches)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::string> codes;
    for (const MoleculeFiche* fiche : fiches.anticancer_fiches_for(molecule)) {
        const std::string code = fiche_text(*fiche, "billing");
        if (billing_family_by_code().contains(code)) {
            pairs.emplace_back(fiche_label(*fiche), code);
            codes.insert(code);
        }
    }
    return codes.size() > 1 ? pairs : std::vector<std::pair<std::string, std::string>>{};
}

} // namespace velmora::entretien
