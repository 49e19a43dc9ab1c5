#include "counter/bridges/ticket_window_eligibilities.h"

#include <utility>

#include "counter/bridges/moovcare_glue.h"
#include "counter/model/eligibility_recall.h"
#include "counter/model/visit_marks.h"

namespace velmora::counter {

namespace {

bool window_checkup_line(const nlohmann::json& item)
{
    if (!item.is_object()) {
        return false;
    }
    const auto category = item.find("category");
    return category != item.end() && category->is_string() && category->get<std::string>() == "bilan_prevention";
}

} // namespace

EligibilityItems window_eligibilities(bool dans_fenetre, const EligibilityItems& not_proposed,
                                      const std::function<bool(const nlohmann::json&)>& est_moovcare)
{
    if (dans_fenetre) {
        return not_proposed;
    }
    EligibilityItems taken;
    for (const auto& item : not_proposed) {
        if (window_checkup_line(item) || (est_moovcare && est_moovcare(item))) {
            taken.push_back(item);
        }
    }
    return taken;
}

TicketWindowEligibilities::TicketWindowEligibilities(TicketWindowSources sources)
    : sources_(std::move(sources))
{
}

bool TicketWindowEligibilities::elig_dans_fenetre() const
{
    return sources_.dans_fenetre ? sources_.dans_fenetre() : false;
}

EligibilityItems TicketWindowEligibilities::elig_pour_fenetre() const
{
    const auto cle = basket_passage_key(sources_.marks, sources_.patient_state, sources_.recall);
    const EligibilityItems not_proposed = sources_.marks.passage_not_proposed(
        cle, eligibilities_for_basket(sources_.patient_state, sources_.recall));
    const MoovCareGlue& moovcare = sources_.moovcare;
    return window_eligibilities(elig_dans_fenetre(), not_proposed,
                                [&moovcare](const nlohmann::json& e) { return moovcare.est_moovcare(e); });
}

} // namespace velmora::counter
