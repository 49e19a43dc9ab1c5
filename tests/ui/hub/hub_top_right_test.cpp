#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "ui/cards/eligibility_bubble.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/qr_popup.h" // completes the card's guarded QR window pointer
#include "ui/cards/substitution_card.h"
#include "ui/cards/substitution_forms.h"
#include "ui/hub/hub_corners_fixture.h"

namespace velmora::ui::testing {
namespace hub_top_right_test {

using spdlog::level::debug;
using spdlog::level::info;

nlohmann::json candidate(const std::string& brand, const std::string& cip, const std::string& action = "",
                         bool preferred = false)
{
    nlohmann::json c = {{"brand", brand}, {"laboratoire", "BIOGARAN"}, {"cip13", cip}, {"preferred", preferred},
                        {"in_stock", true}};
    if (!action.empty()) {
        c["action"] = action;
    }
    return c;
}

nlohmann::json violet_trigger()
{
    return {{"category", "generique"}, {"scanned_brand", "DOLIPRANE"}, {"trigger_type", "scan"},
            {"_event_uid", "evt-1"},
            {"candidates", {candidate("PARACETAMOL A", "3400930000001"),
                            candidate("PARACETAMOL B", "3400930000002", "", true)}}};
}

nlohmann::json cascade_trigger()
{
    return {{"category", "generique"}, {"scanned_brand", "KARDEGIC"}, {"badge", "Contrat"},
            {"candidates", {candidate("ASPIRINE A", "3400930000011", "order_reminder"),
                            candidate("ASPIRINE B", "3400930000012", "order_reminder"),
                            candidate("ASPIRINE C", "3400930000013", "propose")}}};
}

class HubTopRightTest : public HubCornersTest {
protected:
    std::vector<std::string> journal_renders() const
    {
        std::vector<std::string> out;
        for (const auto& j : journal) {
            out.push_back(j.render);
        }
        return out;
    }
};

TEST(SubstitutionForms, TheTriggerChoosesItsForm)
{
    struct Case {
        nlohmann::json trigger;
        bool amber;
        bool cascade;
    };
    const std::vector<Case> cases = {
        {{{"render", "  AMBER "}}, true, false},
        {{{"render", "violet"}, {"candidates", {{{"action", "propose"}}}}}, false, true},
        {{{"candidates", {{{"action", ""}}, {{"action", nullptr}}, {{"brand", "X"}}}}}, false, false},
        {{{"candidates", nlohmann::json::array()}}, false, false},
        {{{"render", 1}}, false, false},
        {"not a map", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(substitution_is_amber(c.trigger), c.amber) << c.trigger.dump();
        EXPECT_EQ(substitution_is_cascade(c.trigger), c.cascade) << c.trigger.dump();
    }
    EXPECT_EQ(amber_substitution_item({{"category", "grossesse"}, {"category_label", "  "}, {"info_text", " Texte "}}),
              (nlohmann::json{{"category", "grossesse"}, {"label", "À proposer"}, {"rationale", "Texte"}}));
    EXPECT_EQ(amber_substitution_item({{"category_label", " Entretien "}}),
              (nlohmann::json{{"category", ""}, {"label", "Entretien"}, {"rationale", ""}}));
}

TEST_F(HubTopRightTest, AVioletCardShowsTopRightCopiesThePreferredCodeAndIsJournaled)
{
    clipboard_on = true;
    hub->showSubstitutionNotif(violet_trigger());
    auto* card = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->y(), available().top() + s(24));
    EXPECT_TRUE(hub->generique_cascade().empty());
    EXPECT_EQ(copied, std::vector<nlohmann::json>{"3400930000002"});
    EXPECT_EQ(journal_renders(), std::vector<std::string>{"violet"});
    EXPECT_EQ(log.messages(info), (std::vector<std::string>{
                                      "[SUBSTITUTION] Code-barres 3400930000002 copié dans le presse-papiers",
                                      "[UI] Substitution notification shown: generique DOLIPRANE (scan, render=violet)",
                                  }));
}

TEST_F(HubTopRightTest, AnAmberReminderIsNeverCopiedAndStacksAboveAnOpenBubbleOnly)
{
    clipboard_on = true;
    const nlohmann::json amber = {{"render", " Amber "}, {"category", "grossesse"}, {"category_label", ""},
                                  {"info_text", "Proposez l'entretien"},
                                  {"candidates", {candidate("X", "3400930000021")}}};
    hub->showSubstitutionNotif(amber);
    auto* card = qobject_cast<EligibilityNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(copied.empty());
    EXPECT_EQ(card->shown(), (std::vector<nlohmann::json>{
                                 {{"category", "grossesse"}, {"label", "À proposer"},
                                  {"rationale", "Proposez l'entretien"}}}));
    EXPECT_EQ(button_named(*card, "Imprimer ces éligibilités"), nullptr);
    EXPECT_TRUE(refusal_toggles(*card).empty());
    EXPECT_EQ(card->y(), anchor_y(card->height())); // no bubble: the anchor
    EXPECT_EQ(journal_renders(), std::vector<std::string>{"amber"});
    EXPECT_EQ(log.messages_starting(info, "[UI] Substitution").back(),
              "[UI] Substitution notification shown: grossesse None (None, render= Amber )");

    hub->showEligibilityNotif(nlohmann::json::array({{{"category", "VACCIN_GRIPPE"}}}), nullptr);
    auto* bubble = hub->elig_notif();
    hub->showSubstitutionNotif(amber);
    EXPECT_TRUE(card->is_closed());
    auto* second = qobject_cast<EligibilityNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->y(), std::max(available().top(), bubble->y() - second->height() - s(12)));

    bubble->close_bubble();
    hub->showSubstitutionNotif(amber);
    auto* third = qobject_cast<EligibilityNotificationWidget*>(hub->subst_notif());
    EXPECT_EQ(third->y(), anchor_y(third->height()));
}

TEST_F(HubTopRightTest, ContractCandidatesGiveACascadeThatAnnouncesTheProposedCode)
{
    clipboard_on = true;
    hub->set_trevalix(qr_owner);
    hub->showSubstitutionNotif(cascade_trigger());
    ASSERT_EQ(hub->generique_cascade().size(), 3U);
    EXPECT_EQ(hub->subst_notif(), nullptr);
    EXPECT_EQ(copied, std::vector<nlohmann::json>{"3400930000013"});
    EXPECT_EQ(journal_renders(), std::vector<std::string>{"cascade"});
    EXPECT_EQ(log.messages_starting(info, "[UI] Generique"),
              std::vector<std::string>{"[UI] Generique cascade shown: KARDEGIC (3 popups, badge=Contrat)"});
    // The QR notice is re-placed once the column is in place, under its lowest popup.
    const auto& last = hub->generique_cascade().back();
    ASSERT_EQ(qr.floors.size(), 1U);
    EXPECT_EQ(qr.floors[0], last->y() + last->height() + s(10));

    // A second trigger closes every popup (each re-placing the QR notice), then shows its own notice.
    const std::vector<QPointer<GeneriqueCascadePopup>> old = hub->generique_cascade();
    hub->showSubstitutionNotif(violet_trigger());
    for (const auto& popup : old) {
        EXPECT_TRUE(popup->is_closed());
    }
    EXPECT_TRUE(hub->generique_cascade().empty());
    auto* card = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(qr.floors.size(), 5U);
    EXPECT_EQ(qr.floors[1], old[2]->y() + old[2]->height() + s(10)); // the first popup gone, the lowest left
    EXPECT_EQ(qr.floors[3], std::nullopt);                              // all gone before the new card
    EXPECT_EQ(qr.floors[4], card->y() + card->height() + s(10));
}

TEST_F(HubTopRightTest, TopRightFloorCountsOnlyOpenTopRightNotices)
{
    EXPECT_EQ(hub->top_right_floor(), std::nullopt);
    hub->showSubstitutionNotif({{"render", "amber"}});
    EXPECT_EQ(hub->top_right_floor(), std::nullopt); // the amber card lives at the bottom right

    hub->showSubstitutionNotif(violet_trigger());
    auto* card = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    card->setGeometry(card->x(), 24, card->width(), 100);
    EXPECT_EQ(hub->top_right_floor(), 124 + 9); // s(10) at the start-up scale 0.9
    card->_close();
    EXPECT_EQ(hub->top_right_floor(), std::nullopt);

    hub->showSubstitutionNotif(cascade_trigger());
    const auto popups = hub->generique_cascade();
    popups[2]->_close();
    EXPECT_EQ(hub->top_right_floor(), popups[1]->y() + popups[1]->height() + s(10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed popup is destroyed
    popups[0]->_close();
    popups[1]->_close();
    EXPECT_EQ(hub->top_right_floor(), std::nullopt);
}

TEST_F(HubTopRightTest, QrNoticeIsReplacedWhenACardOpensAndCloses)
{
    // Without the prescription-scan feature nothing fails.
    hub->showSubstitutionNotif(violet_trigger());
    qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif())->_close();

    hub->set_trevalix(qr_owner);
    hub->showSubstitutionNotif(violet_trigger());
    auto* card = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    ASSERT_EQ(qr.floors.size(), 1U);
    EXPECT_TRUE(qr.floors[0].has_value());
    ASSERT_TRUE(QMetaObject::invokeMethod(card->timer(), "timeout")); // its display time is over
    ASSERT_EQ(qr.floors.size(), 2U);
    EXPECT_EQ(qr.floors[1], std::nullopt);

    qr.fail = true;
    hub->showSubstitutionNotif(violet_trigger());
    EXPECT_EQ(log.messages_starting(debug, "[TREVALIX]"),
              std::vector<std::string>{"[TREVALIX] rangement QR : notice QR détruite"});
    EXPECT_NE(hub->subst_notif(), nullptr);
}

TEST_F(HubTopRightTest, ReshowShowsTheLastTriggerAgainAndCopiesItsCodeAgain)
{
    hub->reshow_last_top_right();
    EXPECT_EQ(hub->subst_notif(), nullptr);
    EXPECT_TRUE(log.lines().empty());

    clipboard_on = true;
    hub->showSubstitutionNotif(violet_trigger());
    auto* first = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    first->_close();
    hub->reshow_last_top_right();
    auto* again = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(copied.size(), 2U);
    // The journal sees the same event id twice and keeps one.
    ASSERT_EQ(journal.size(), 2U);
    EXPECT_EQ(journal[1].trigger["_event_uid"], "evt-1");
    EXPECT_EQ(log.messages_starting(info, "[UI] Reshow"),
              std::vector<std::string>{"[UI] Reshow last top-right (substitution) notification"});

    // An amber trigger comes back at the bottom right.
    hub->showSubstitutionNotif({{"render", "amber"}});
    hub->reshow_last_top_right();
    EXPECT_NE(qobject_cast<EligibilityNotificationWidget*>(hub->subst_notif()), nullptr);
}

TEST_F(HubTopRightTest, EachServedValueOfAnyLengthIsLoggedOnOneBoundedLine)
{
    const std::string forged = std::string(5000, 'e') + "\n[FORGED] line";
    struct Case {
        nlohmann::json trigger;
        const char* start;
    };
    const auto with = [](nlohmann::json trigger, const char* key, const std::string& value) {
        trigger[key] = value;
        return trigger;
    };
    const Case cases[] = {
        {with(violet_trigger(), "scanned_brand", forged), "[UI] Substitution notification shown: generique eee"},
        {with(violet_trigger(), "category", forged), "[UI] Substitution notification shown: eee"},
        {with(violet_trigger(), "trigger_type", forged),
         "[UI] Substitution notification shown: generique DOLIPRANE (eee"},
        {with(violet_trigger(), "render", forged),
         "[UI] Substitution notification shown: generique DOLIPRANE (scan, render=eee"},
        {with(cascade_trigger(), "scanned_brand", forged), "[UI] Generique cascade shown: eee"},
        {with(cascade_trigger(), "badge", forged), "[UI] Generique cascade shown: KARDEGIC (3 popups, badge=eee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const velmora::testing::LogCapture served {counter::APP_LOGGER_NAME};
        hub->showSubstitutionNotif(c.trigger);
        EXPECT_EQ(served.unbounded_lines(400), std::vector<std::string> {});
        EXPECT_EQ(served.messages_starting(info, c.start).size(), 1U);
        for (const auto& line : served.lines()) {
            EXPECT_EQ(line.text.find("[FORGED]"), std::string::npos) << line.text;
        }
    }
}

TEST_F(HubTopRightTest, MissingValuesAreLoggedAsNoneAndNothingIsCopiedWithoutCandidates)
{
    clipboard_on = true;
    hub->showSubstitutionNotif({{"render", ""}});
    EXPECT_NE(qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif()), nullptr);
    ASSERT_EQ(copied.size(), 1U);
    EXPECT_TRUE(copied[0].is_null()); // no candidate: no code, nothing copied
    EXPECT_EQ(log.messages(info),
              std::vector<std::string>{"[UI] Substitution notification shown: None None (None, render=violet)"});
}

} // namespace
} // namespace velmora::ui::testing
