#include <set>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/hub/hub_corners_fixture.h"

namespace velmora::ui::testing {
namespace hub_bottom_right_test {

using spdlog::level::info;

const nlohmann::json VACCIN = {{"category", "VACCIN_GRIPPE"}, {"label", "Vaccin grippe"}};
const nlohmann::json BILAN = {{"category", "bilan_prevention"}, {"label", "Bilan de prévention"}};
const nlohmann::json DEPISTAGE = {{"category", "DEPISTAGE_COLON"}, {"label", "Dépistage"},
                                  {"member_id", "123/BEN:2"}};

class HubBottomRightTest : public HubCornersTest {
protected:
    const std::string key = "cle-visite-1";
    const nlohmann::json items = nlohmann::json::array({VACCIN, BILAN, DEPISTAGE});

    EligibilityNotificationWidget& show_bubble(const nlohmann::json& list, const nlohmann::json& ref,
                                               std::optional<std::string> queued_key = std::nullopt)
    {
        if (queued_key) {
            marks.push_bubble_passage(queued_key, counter::EligibilityItems(list.begin(), list.end()));
        }
        hub->showEligibilityNotif(list, ref);
        EXPECT_NE(hub->elig_notif(), nullptr);
        return *hub->elig_notif();
    }

    std::set<std::string> kinds(const nlohmann::json& e) const { return marks.passage_kinds(key, e); }
    static const std::set<std::string> proposed() { return {"proposed"}; }
};

TEST_F(HubBottomRightTest, PrintPrintsTheCardsNotRefusedAndMarksEveryCardProposed)
{
    auto& bubble = show_bubble(items, "ref-foyer", key);
    ASSERT_EQ(refusal_toggles(bubble).size(), 3U);
    refusal_toggles(bubble)[1]->click(); // the check-up is refused
    button_named(bubble, "Imprimer ces éligibilités")->click();

    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(printed[0].content.eligibilities, (std::vector<nlohmann::json>{VACCIN, DEPISTAGE}));
    EXPECT_TRUE(printed[0].content.conseils_gratuit.empty());
    EXPECT_TRUE(printed[0].content.conseils_payant.empty());
    EXPECT_EQ(printed[0].print_state, "printed");
    EXPECT_EQ(threads_started, std::vector<std::string>{"elig-direct-print"});
    EXPECT_EQ(tickets_printed, 1);
    for (const auto& e : items) {
        EXPECT_EQ(kinds(e), proposed()) << e.dump();
    }
    EXPECT_TRUE(bubble.is_closed());
    EXPECT_EQ(log.messages_starting(info, "[UI] Impression directe"),
              std::vector<std::string>{"[UI] Impression directe éligibilités : 2"});
}

TEST_F(HubBottomRightTest, AQueueOutOfOrderGivesNoVisitKeyButThePrintStillWorks)
{
    // The queued key belongs to another list: nothing may be marked on this patient's visit.
    marks.push_bubble_passage(key, {VACCIN});
    auto& bubble = show_bubble(items, "ref-foyer");
    refusal_toggles(bubble)[0]->click();
    button_named(bubble, "Imprimer ces éligibilités")->click();

    EXPECT_EQ(printed.size(), 1U);
    ASSERT_EQ(refusals.size(), 1U); // the refusal still reaches the health-data service
    for (const auto& e : items) {
        EXPECT_TRUE(kinds(e).empty()) << e.dump();
    }
}

TEST_F(HubBottomRightTest, PrintButtonAndRefusalTogglesFollowPrintingAndTheReference)
{
    struct Case {
        nlohmann::json ref;
        bool has_win32ui;
        bool printing_enabled;
        bool print_button;
        bool toggles;
    };
    const std::vector<Case> cases = {
        {"ref-foyer", true, true, true, true},
        {nullptr, true, true, true, false},
        {"", true, true, true, false},
        {"ref-foyer", true, false, false, true},
        {"ref-foyer", false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref.dump() + " win32ui=" + std::to_string(c.has_win32ui) +
                     " enabled=" + std::to_string(c.printing_enabled));
        auto hub_services = services();
        hub_services.has_win32ui = c.has_win32ui;
        printing_enabled = c.printing_enabled;
        UiController local{{.display = &display, .services = hub_services}};
        velmora::testing::LogCapture local_log{counter::APP_LOGGER_NAME};
        local.showEligibilityNotif(items, c.ref);
        ASSERT_NE(local.elig_notif(), nullptr);
        EXPECT_EQ(button_named(*local.elig_notif(), "Imprimer ces éligibilités") != nullptr, c.print_button);
        EXPECT_EQ(refusal_toggles(*local.elig_notif()).size(), c.toggles ? 3U : 0U);
        EXPECT_EQ(local_log.messages_starting(info, "[UI] Eligibility"),
                  std::vector<std::string>{std::string("[UI] Eligibility notification shown (3 items, print=") +
                                           (c.print_button ? "True" : "False") + ")"});
    }
    UiController one{{.display = &display, .services = services()}};
    velmora::testing::LogCapture one_log{counter::APP_LOGGER_NAME};
    one.showEligibilityNotif(nlohmann::json::array({items.front()}), "ref-foyer");
    EXPECT_EQ(one_log.messages_starting(info, "[UI] Eligibility notification shown (1 item, print=").size(), 1U);
}

TEST_F(HubBottomRightTest, PrintingTurnedOffOrEveryCardRefusedPrintsNothingButMarksEveryCard)
{
    for (const bool refuse_all : {false, true}) {
        SCOPED_TRACE(refuse_all ? "all refused" : "printing turned off");
        printing_enabled = true;
        auto& bubble = show_bubble(items, "ref-foyer", key);
        if (refuse_all) {
            for (auto* toggle : refusal_toggles(bubble)) {
                toggle->click();
            }
        } else {
            printing_enabled = false;
        }
        button_named(bubble, "Imprimer ces éligibilités")->click();
        EXPECT_TRUE(printed.empty());
        EXPECT_EQ(tickets_printed, 0);
        for (const auto& e : items) {
            EXPECT_EQ(kinds(e), proposed()) << e.dump();
        }
        marks.passage_unmark(key, counter::EligibilityItems(items.begin(), items.end()), "proposed");
    }
}

TEST_F(HubBottomRightTest, RefusalRecordsTheBlockOfTheItemAndUnRefusalCancelsUnderTheSameKey)
{
    struct Case {
        nlohmann::json item;
        std::string key;
        long long days;
    };
    const std::vector<Case> cases = {
        {BILAN, "bilan_prevention", 90},
        {VACCIN, "VACCIN_GRIPPE", 180},
        {DEPISTAGE, "DEPISTAGE_COLON:B2", 180},
        {{{"category", "bilan_prevention"}, {"refusal_block_days", 0}}, "bilan_prevention", 90},
        {{{"category", "ORTHESE"}, {"refusal_block_days", 30}}, "ORTHESE", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.dump());
        refusals.clear();
        auto& bubble = show_bubble(nlohmann::json::array({c.item}), "ref-foyer", key);
        auto* toggle = refusal_toggles(bubble).at(0);
        toggle->click();
        EXPECT_EQ(kinds(c.item), proposed());
        toggle->click();
        EXPECT_TRUE(kinds(c.item).empty());
        ASSERT_EQ(refusals.size(), 2U);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(refusals[i].patient_ref, "ref-foyer");
            EXPECT_EQ(refusals[i].key, c.key);
            EXPECT_EQ(refusals[i].block_days, c.days);
            EXPECT_EQ(refusals[i].source, "wp");
        }
        EXPECT_TRUE(refusals[0].refused);
        EXPECT_FALSE(refusals[1].refused);
    }
}

TEST_F(HubBottomRightTest, ReshowBuildsAFreshBubbleWithTheSameItemsReferenceAndVisitKey)
{
    hub->reshow_last_bottom_right();
    EXPECT_EQ(hub->elig_notif(), nullptr);
    EXPECT_TRUE(log.lines().empty());

    auto& first = show_bubble(items, "ref-foyer", key);
    refusal_toggles(first)[0]->click();
    first.close_bubble(); // as its time-out does
    refusals.clear();
    marks.passage_unmark(key, {VACCIN}, "proposed");

    hub->reshow_last_bottom_right();
    ASSERT_NE(hub->elig_notif(), nullptr);
    auto& again = *hub->elig_notif();
    EXPECT_NE(&again, &first);
    EXPECT_EQ(again.shown(), (std::vector<nlohmann::json>{VACCIN, BILAN, DEPISTAGE}));
    EXPECT_EQ(again.printable().size(), 3U); // every card un-refused
    refusal_toggles(again)[2]->click();
    ASSERT_EQ(refusals.size(), 1U);
    EXPECT_EQ(refusals[0].patient_ref, "ref-foyer");
    EXPECT_EQ(kinds(DEPISTAGE), proposed()); // still the same visit key
    EXPECT_EQ(log.messages_starting(info, "[UI] Reshow").size(), 1U);
}

TEST_F(HubBottomRightTest, ANewBubbleClosesThePreviousOneWithoutItsEnd)
{
    auto& first = show_bubble(items, nullptr);
    int ends = 0;
    QObject::connect(&first, &EligibilityNotificationWidget::closed, [&ends] { ++ends; });
    hub->showEligibilityNotif(nlohmann::json::array({VACCIN}), nullptr);
    EXPECT_TRUE(first.is_closed());
    EXPECT_EQ(ends, 0);
    EXPECT_NE(hub->elig_notif(), &first);
}

TEST_F(HubBottomRightTest, QuestionBubbleAndAmberCardStackFromTheBottomUp)
{
    const int top = available().top();
    hub->showBilanFollowup("10/07/2026", "ref-foyer");
    hub->showSubstitutionNotif({{"render", "amber"}, {"category", "grossesse"}, {"category_label", "Entretien"}});
    auto* question = hub->bilan_followup();
    auto* amber = qobject_cast<EligibilityNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(question, nullptr);
    ASSERT_NE(amber, nullptr);
    EXPECT_EQ(question->y(), anchor_y(question->height()));

    hub->showEligibilityNotif(items, "ref-foyer");
    auto* bubble = hub->elig_notif();
    // The amber card goes above the bubble's anchor first, then the bubble goes above the question.
    EXPECT_EQ(amber->y(), std::max(top, anchor_y(bubble->height()) - amber->height() - s(12)));
    EXPECT_EQ(bubble->y(), std::max(top, question->y() - bubble->height() - s(12)));
    EXPECT_GT(bubble->y(), top); // the screen is tall enough: nothing was held back by the top

    // A new question moves the open bubble above it.
    hub->showBilanFollowup("", "ref-foyer");
    EXPECT_TRUE(question->is_closed());
    auto* second = hub->bilan_followup();
    EXPECT_EQ(bubble->y(), std::max(top, second->y() - bubble->height() - s(12)));
}

TEST_F(HubBottomRightTest, TheQuestionCountsItsDisplayAndItsAnswerAndStoresOnlyAYesWithAReference)
{
    const nlohmann::json record = nlohmann::json::array(
        {{{"category", "bilan_prevention_results"}, {"label", "Résultats du bilan récupérés ?"}}});
    struct Case {
        QString ref;
        QString button;
        std::vector<std::string> states;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"ref-foyer", "Oui", {"notified", "answered_yes"}, true},
        {"", "Oui", {"notified", "answered_yes"}, false},
        {"ref-foyer", "Non", {"notified", "answered_no"}, false},
        {"ref-foyer", "✕", {"notified"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.ref + " " + c.button).toStdString());
        stats.clear();
        refusals.clear();
        hub->showBilanFollowup("10/07/2026", c.ref);
        ASSERT_NE(hub->bilan_followup(), nullptr);
        button_named(*hub->bilan_followup(), c.button)->click();
        std::vector<std::string> states;
        for (const auto& st : stats) {
            EXPECT_EQ(st.items, record);
            states.push_back(st.print_state);
        }
        EXPECT_EQ(states, c.states);
        if (c.stored) {
            ASSERT_EQ(refusals.size(), 1U);
            EXPECT_EQ(refusals[0].patient_ref, "ref-foyer");
            EXPECT_EQ(refusals[0].key, "bilan_results_followup");
            EXPECT_EQ(refusals[0].block_days, 365);
            EXPECT_TRUE(refusals[0].refused);
            EXPECT_EQ(refusals[0].source, "wp");
        } else {
            EXPECT_TRUE(refusals.empty());
        }
    }
    EXPECT_EQ(log.messages_starting(info, "[BILAN] Résultats"),
              (std::vector<std::string>{"[BILAN] Résultats du bilan récupérés : oui",
                                        "[BILAN] Résultats du bilan récupérés : oui",
                                        "[BILAN] Résultats du bilan récupérés : non"}));
    EXPECT_EQ(log.messages_starting(info, "[BILAN] Question").size(), 4U);
}

TEST_F(HubBottomRightTest, BagCardsReplaceEachOtherAndAreIgnoredWithoutTheRenewalService)
{
    hub->showRenouvSac("empreinte", {{"titre", "Sac prêt"}});
    EXPECT_EQ(hub->renouv_carte(), nullptr);
    EXPECT_TRUE(log.lines().empty());

    std::vector<std::pair<QString, nlohmann::json>> built;
    auto hub_services = services();
    hub_services.bag_card = [&built](const QString& ref, const nlohmann::json& contenu) {
        built.emplace_back(ref, contenu);
        auto* card = new QWidget();
        card->setAttribute(Qt::WA_DeleteOnClose);
        card->show();
        return card;
    };
    UiController local{{.display = &display, .services = hub_services}};
    local.showRenouvSac("empreinte-1", {{"titre", "Sac prêt"}});
    QPointer<QWidget> first = local.renouv_carte();
    ASSERT_NE(first, nullptr);
    local.showRenouvSac("empreinte-2", {{"titre", "Sac à préparer"}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first, nullptr); // closed, hence deleted
    ASSERT_NE(local.renouv_carte(), nullptr);
    EXPECT_TRUE(local.renouv_carte()->isVisible());
    ASSERT_EQ(built.size(), 2U);
    EXPECT_EQ(built[1].first, "empreinte-2");
    EXPECT_EQ(built[1].second, (nlohmann::json{{"titre", "Sac à préparer"}}));
    EXPECT_EQ(log.messages(info).size(), 2U);
}

} // namespace
} // namespace velmora::ui::testing
