// The eligibilities the end-of-sale window takes: the mode's cut of the visit's items not yet proposed, read
// over the real patient record, recall, visit marks and MoovCare settings.

#include "counter/bridges/ticket_window_eligibilities.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/model/eligibility_recall.h"
#include "counter/model/visit_marks.h"

namespace velmora::counter {
namespace ticket_window_eligibilities_test {

using nlohmann::json;

json item(const std::string& category)
{
    return json{{"category", category}, {"label", category}, {"is_self", true}};
}

TEST(WindowEligibilities, EachModeTakesItsShareInOrder)
{
    const auto moovcare_line = [](const json& e) {
        return e.is_object() && e.contains("category") && e["category"] == "MOOV";
    };
    const EligibilityItems visit{item("VACCINE_FLU"), item("bilan_prevention"), item("MOOV"), item("BILAN_PREVENTION"),
                                 json(), json{{"category", 7}}, item("Bilan_Prevention")};
    struct Case {
        const char* name;
        bool dans_fenetre;
        EligibilityItems items;
        EligibilityItems taken;
    };
    const std::vector<Case> cases{
        {"one ticket: everything not proposed", true, visit, visit},
        {"separate tickets: the check-up line (exact case) and the MoovCare lines", false, visit,
         {item("bilan_prevention"), item("MOOV")}},
        {"separate tickets, vaccines only", false, {item("VACCINE_FLU"), item("VACCINE_COVID")}, {}},
        {"nothing to take", false, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_eligibilities(c.dans_fenetre, c.items, moovcare_line), c.taken) << c.name;
    }
    EXPECT_EQ(window_eligibilities(false, visit, {}), EligibilityItems{item("bilan_prevention")});
}

class TicketWindowTest : public ::testing::Test {
protected:
    TicketWindowTest()
    {
        patient.set_patient_state({.nom = "DUPONT", .prenom = "JEAN", .eligibilities = six});
    }

    TicketWindowEligibilities window()
    {
        return TicketWindowEligibilities({.marks = marks,
                                          .patient_state = patient,
                                          .recall = recall,
                                          .moovcare = moovcare,
                                          .dans_fenetre = [this] { return one_ticket; }});
    }

    core::ManualClock clock;
    VisitMarks marks{clock, PassageSalt{}};
    PatientStateHolder patient;
    LastEligibilities recall{clock};
    MoovCareGlue moovcare{MoovCareGlueOptions{.start_detached = [](std::string, std::function<void()>) {}}};
    bool one_ticket = false;
    // The first five reach a basket; the sixth never does.
    const EligibilityItems six{item("VACCINE_FLU"), item("ACCOMP_ANTICANCER_ORAL"), item("bilan_prevention"),
                               item("STRIPS_GLYCEMIE"), item("OPIOID_INTERVIEW"), item("bilan_prevention")};
};

TEST_F(TicketWindowTest, TheModeIsReadAtEachCallAndTheMoovCareLinesFollowTheServedSettings)
{
    const auto w = window();
    EXPECT_FALSE(w.elig_dans_fenetre());
    EXPECT_EQ(w.elig_pour_fenetre(), EligibilityItems{item("bilan_prevention")});

    ASSERT_TRUE(moovcare.apply_settings(json{{"url", "https://moovcare.example/qr"}, {"codes_v", "v1"}}));
    EXPECT_EQ(w.elig_pour_fenetre(), (EligibilityItems{item("ACCOMP_ANTICANCER_ORAL"), item("bilan_prevention")}));

    one_ticket = true;
    EXPECT_TRUE(w.elig_dans_fenetre());
    EXPECT_EQ(w.elig_pour_fenetre(), EligibilityItems(six.begin(), six.begin() + 5));

    const TicketWindowEligibilities without_switch(
        {.marks = marks, .patient_state = patient, .recall = recall, .moovcare = moovcare});
    EXPECT_FALSE(without_switch.elig_dans_fenetre());
}

TEST_F(TicketWindowTest, ItemsAlreadyProposedInThisVisitAreNeverTakenAgain)
{
    one_ticket = true;
    const auto key = marks.passage_key("DUPONT", "JEAN");
    marks.passage_mark(key, {item("VACCINE_FLU"), item("bilan_prevention")}, "proposed");
    marks.passage_mark(key, {item("STRIPS_GLYCEMIE")}, "notified");
    EXPECT_EQ(window().elig_pour_fenetre(),
              (EligibilityItems{item("ACCOMP_ANTICANCER_ORAL"), item("STRIPS_GLYCEMIE"), item("OPIOID_INTERVIEW")}));

    one_ticket = false;
    EXPECT_TRUE(window().elig_pour_fenetre().empty());
}

TEST_F(TicketWindowTest, AnUnreadablePanelAtTheSendFallsBackOnTheRecalledPatient)
{
    patient.set_patient_state({.nom = std::optional<std::string>{}, .prenom = std::optional<std::string>{},
                               .eligibilities = EligibilityItems{}});
    recall.note_eligibilities("MARTIN", "LEA", {item("bilan_prevention"), item("VACCINE_FLU")});
    marks.passage_mark(marks.passage_key("DUPONT", "JEAN"), {item("bilan_prevention")}, "proposed");
    EXPECT_EQ(window().elig_pour_fenetre(), EligibilityItems{item("bilan_prevention")});

    marks.passage_mark(marks.passage_key("MARTIN", "LEA"), {item("bilan_prevention")}, "proposed");
    EXPECT_TRUE(window().elig_pour_fenetre().empty());
}

} // namespace ticket_window_eligibilities_test
} // namespace velmora::counter
