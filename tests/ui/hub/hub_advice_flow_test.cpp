// The advice flow on the hub, driven through its signals: the payload read into the card's values, the picture
// prefetch (run inline, its delivery queued on the application), the clipboard, the card's end opening the
// ticket window or completing the flow, the eligibilities-only window and the re-show of the last card. The
// basket session is a real one left "SENT", so a completed flow shows as its return to "IDLE".

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "counter/basket/scan_session.h"
#include "counter/basket/scan_session_fakes.h"
#include "ui/hub/hub_corners_fixture.h"
#include "ui/selection/selection_fixture.h"
#include "ui/cards/advice_card.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/hub/hub_advice_flow.h"

namespace velmora::ui::testing {
namespace hub_advice_flow_test {

using nlohmann::json;
using spdlog::level::info;

const std::string BASE = "https://main.example";
const char* const FLOW_COMPLETE = "[UI] UI flow complete -- flushing pending codes";

json items(int n)
{
    json list = json::array();
    for (int i = 0; i < n; ++i) {
        list.push_back({{"category", "VACCIN"}, {"label", "Vaccin " + std::to_string(i)}});
    }
    return list;
}

// ---- the payload's values --------------------------------------------------------------------------------------

TEST(AdvicePayload, AbsentKeysTakeTheirDefaults)
{
    const AdviceNotification n = read_advice_payload(json::object(), true);
    EXPECT_TRUE(n.ordonnance_id.is_null());
    EXPECT_EQ(n.conseil_gratuit, "");
    EXPECT_EQ(n.conseil_gratuit_context, "");
    EXPECT_EQ(n.badge, "");
    EXPECT_TRUE(n.recommendation.is_null());
    EXPECT_EQ(n.sales_phrase, "");
    EXPECT_TRUE(n.all_gratuit.empty());
    EXPECT_TRUE(n.all_payant.empty());
    EXPECT_EQ(n.timeout_ms, 30000);
    EXPECT_TRUE(n.show_selection_window);
    EXPECT_FALSE(n.force_print);
    EXPECT_EQ(n.force_print_delay, 30);
    ASSERT_TRUE(n.eligibilities.has_value());
    EXPECT_TRUE(n.eligibilities->empty());
}

TEST(AdvicePayload, DisplayTimesForcedPrintingAndBadge)
{
    struct Case {
        json time_notif;
        int timeout_ms;
    };
    for (const Case& c : {Case{0, 30000}, Case{12, 12000}, Case{12.7, 12000}, Case{"", 30000}, Case{nullptr, 30000},
                          Case{"15", 15000}}) {
        EXPECT_EQ(read_advice_payload({{"time_notif", c.time_notif}}, true).timeout_ms, c.timeout_ms)
            << c.time_notif.dump();
    }

    const json forced = {{"force_print_enabled", true}, {"force_print_delay_seconds", 0}};
    EXPECT_TRUE(read_advice_payload(forced, true).force_print);
    EXPECT_FALSE(read_advice_payload(forced, false).force_print);
    EXPECT_EQ(read_advice_payload(forced, true).force_print_delay, 30);
    EXPECT_EQ(read_advice_payload({{"force_print_delay_seconds", 45}}, true).force_print_delay, 45);
    EXPECT_FALSE(read_advice_payload({{"show_selection_window", false}}, true).show_selection_window);

    EXPECT_EQ(advice_badge({json{{"contexte", "  Douleur  "}}, json{{"contexte", "Autre"}}}), "Douleur");
    EXPECT_EQ(advice_badge({json{{"name", "sans contexte"}}}), "");
    EXPECT_EQ(advice_badge({}), "");
    EXPECT_EQ(read_advice_payload({{"all_payant", {{{"contexte", " Toux "}}}}}, true).badge, "Toux");
}

TEST(AdvicePayload, PictureAddressAndClipboardCode)
{
    const json full = {{"name", "Sirop"}, {"image_url", "https://cdn.example/p.png"}, {"cip_code", 3400930000001},
                       {"code13", "3400930000018"}};
    EXPECT_EQ(advice_picture_address(full, BASE), "https://cdn.example/p.png");
    EXPECT_EQ(advice_picture_address({{"name", "Sirop"}, {"image_url", ""}, {"cip_code", 3400930000001}}, BASE),
              BASE + "/static/images_detourees/3400930000001.png");
    EXPECT_EQ(advice_picture_address({{"image_url", "https://cdn.example/p.png"}}, BASE), std::nullopt);
    EXPECT_EQ(advice_picture_address({{"name", ""}, {"cip_code", "1"}}, BASE), std::nullopt);
    EXPECT_EQ(advice_picture_address(nullptr, BASE), std::nullopt);

    EXPECT_EQ(advice_clipboard_code(full), "3400930000018");
    EXPECT_EQ(advice_clipboard_code({{"code13", ""}, {"cip_code", 3400930000001}}), "3400930000001");
    EXPECT_EQ(advice_clipboard_code({{"name", "Sirop"}}), "");
}

// ---- the flow on the hub ---------------------------------------------------------------------------------------

class AdviceFlowTest : public HubCornersTest {
protected:
    AdviceFlowTest()
    {
        AdviceFlowServices advice;
        advice.base_api_url = BASE;
        advice.elig_dans_fenetre = [this] { return single_ticket; };
        advice.download_picture = [this](const std::string& url) {
            downloads.push_back(url);
            if (download_fails) {
                throw std::runtime_error("connexion refusée");
            }
            QImage image(8, 8, QImage::Format_RGBA8888);
            image.fill(Qt::red);
            return image;
        };
        advice.clipboard = [this](const QString& text) { clipboard.push_back(text.toStdString()); };
        advice.make_selection = [this](SelectionDialogOptions options) {
            built.push_back(options);
            auto* dialog = new SelectionDialog(std::move(options), recorder.services());
            dialogs.emplace_back(dialog);
            return dialog;
        };
        HubServices hub_services = services();
        hub_services.run_detached = [this](std::string name, std::function<void()> body) {
            threads_started.push_back(std::move(name));
            if (!drop_prefetch) {
                body();
            }
        };
        hub = std::make_unique<UiController>(
            UiControllerOptions{.display = &display, .services = std::move(hub_services), .advice = std::move(advice)});
        hub_ptr = hub.get();

        session = std::make_shared<counter::ScanSession>(rig.hub, rig.services);
        session->add_product("3400930000001");
        EXPECT_TRUE(session->force_send("rarazuvuv_f7_delivery_control"));
        hub->set_session(session);
    }

    ~AdviceFlowTest() override
    {
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* card = qobject_cast<NotificationWidget*>(w); card != nullptr) {
                card->dismiss_silently();
            }
        }
        for (const auto& d : dialogs) {
            delete d.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Emits showFlow and lets the prefetch's queued delivery reach the hub.
    void flow(const json& payload)
    {
        hub->showFlow(nlohmann::ordered_json(payload));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    static std::vector<NotificationWidget*> open_cards()
    {
        std::vector<NotificationWidget*> out;
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* card = qobject_cast<NotificationWidget*>(w); card != nullptr && !card->is_closed()
                && card->isVisible()) {
                out.push_back(card);
            }
        }
        return out;
    }

    NotificationWidget& only_card()
    {
        const auto cards = open_cards();
        EXPECT_EQ(cards.size(), 1U);
        return *cards.at(0);
    }

    static bool shows_picture(const NotificationWidget& card)
    {
        for (const auto* label : card.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) {
                return true;
            }
        }
        return false;
    }

    static void close_card(NotificationWidget& card)
    {
        QPushButton* cross = button_named(card, QStringLiteral("\u2715"));
        ASSERT_NE(cross, nullptr);
        cross->click();
    }

    std::string state() const { return session->snapshot().state; }
    std::vector<std::string> flow_completions() const { return log.messages_starting(info, FLOW_COMPLETE); }

    bool single_ticket = false;
    bool download_fails = false;
    bool drop_prefetch = false;
    std::vector<std::string> downloads;
    std::vector<std::string> clipboard;
    std::vector<SelectionDialogOptions> built;
    std::vector<QPointer<SelectionDialog>> dialogs;
    SelectionRecorder recorder;
    counter::session_test::SessionRig rig;
    std::shared_ptr<counter::ScanSession> session;
};

const json RECO = {{"name", "Sirop toux"}, {"image_url", ""}, {"cip_code", 3400930000001},
                   {"code13", "3400930000018"}};

TEST_F(AdviceFlowTest, RecommendationIsFetchedCopiedAndItsCardClosingOpensTheWindow)
{
    flow({{"ordonnance_id", 42}, {"conseil_gratuit", "Boire beaucoup"}, {"recommendation", RECO},
          {"all_gratuit", {{{"texte", "Boire"}}}}, {"all_payant", {{{"name", "Sirop"}, {"contexte", " Toux "}}}},
          {"time_notif", 12}, {"force_print_enabled", true}, {"force_print_delay_seconds", 20},
          {"eligibilities", items(2)}});

    EXPECT_EQ(downloads, std::vector<std::string>{BASE + "/static/images_detourees/3400930000001.png"});
    EXPECT_EQ(threads_started, std::vector<std::string>{""});
    EXPECT_EQ(clipboard, std::vector<std::string>{"3400930000018"});
    EXPECT_EQ(log.messages_starting(info, "[UI] Notification"),
              std::vector<std::string>{
                  "[UI] Notification ordonnance_id=42 reco=True ssw=True force_print=True timeout_ms=12000 elig=2"});
    auto& card = only_card();
    EXPECT_TRUE(shows_picture(card));
    EXPECT_TRUE(built.empty());

    close_card(card);
    ASSERT_EQ(built.size(), 1U);
    EXPECT_EQ(built[0].ordonnance_id, 42);
    EXPECT_EQ(built[0].conseils_gratuit.size(), 1U);
    EXPECT_EQ(built[0].conseils_payant.size(), 1U);
    EXPECT_TRUE(built[0].force_print);
    EXPECT_EQ(built[0].force_print_delay, 20);
    EXPECT_EQ(built[0].eligibilities, items(2).get<std::vector<json>>());
    ASSERT_NE(dialogs[0], nullptr);
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_EQ(log.messages_starting(info, "[UI] Selection window"),
              std::vector<std::string>{"[UI] Selection window ordonnance_id=42 gratuits=1 payants=1 eligibilities=2"});
    EXPECT_EQ(state(), "SENT");

    // Any way the window closes completes the flow, and the window goes.
    dialogs[0]->accept();
    EXPECT_EQ(flow_completions().size(), 1U);
    EXPECT_EQ(state(), "IDLE");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialogs[0], nullptr);
}

TEST_F(AdviceFlowTest, WithoutRecommendationNothingIsFetchedNorCopied)
{
    flow({{"ordonnance_id", "A1"}, {"conseil_gratuit", "Se reposer"}, {"all_gratuit", {{{"texte", "Repos"}}}}});
    EXPECT_TRUE(downloads.empty());
    EXPECT_TRUE(clipboard.empty());
    EXPECT_FALSE(shows_picture(only_card()));
    EXPECT_EQ(log.messages_starting(info, "[UI] Notification"),
              std::vector<std::string>{
                  "[UI] Notification ordonnance_id=A1 reco=False ssw=True force_print=False timeout_ms=30000 elig=0"});
}

TEST_F(AdviceFlowTest, AServedAnalysisIdOfAnyLengthIsLoggedOnOneBoundedLine)
{
    const std::string forged = std::string(5000, 'e') + "\n[FORGED] line";
    flow({{"ordonnance_id", forged}, {"conseil_gratuit", "Se reposer"}, {"all_gratuit", {{{"texte", "Repos"}}}}});
    close_card(only_card());
    EXPECT_EQ(log.messages_starting(info, "[UI] Notification ordonnance_id=eee").size(), 1U);
    EXPECT_EQ(log.messages_starting(info, "[UI] Selection window ordonnance_id=eee").size(), 1U);
    EXPECT_EQ(log.unbounded_lines(400), std::vector<std::string> {});
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("[FORGED]"), std::string::npos) << line.text;
    }
}

TEST_F(AdviceFlowTest, UnnamedRecommendationGetsNoPictureButItsCodeIsCopied)
{
    flow({{"ordonnance_id", 1}, {"recommendation", {{"image_url", "https://cdn.example/p.png"}, {"code13", ""},
                                                   {"cip_code", "3400930000001"}}}});
    EXPECT_TRUE(downloads.empty());
    EXPECT_EQ(clipboard, std::vector<std::string>{"3400930000001"});
    EXPECT_EQ(open_cards().size(), 1U);
}

TEST_F(AdviceFlowTest, CardsEndWithoutWindowCompleteTheFlow)
{
    struct Case {
        const char* name;
        json payload;
        bool printing;
        const char* extra_log;
    };
    const std::vector<Case> cases{
        {"forced printing while printing is off",
         {{"ordonnance_id", 1}, {"all_gratuit", {{{"texte", "x"}}}}, {"force_print_enabled", true}}, false, nullptr},
        {"no selection window asked",
         {{"ordonnance_id", 2}, {"all_gratuit", {{{"texte", "x"}}}}, {"show_selection_window", false}}, true, nullptr},
        {"nothing to select", {{"ordonnance_id", 3}, {"conseil_gratuit", "x"}}, true,
         "[UI] No selection content ordonnance_id=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printing_enabled = c.printing;
        ASSERT_TRUE(session->force_send("rarazuvuv_f7_delivery_control") || state() == "SENT");
        const auto before = flow_completions().size();
        flow(c.payload);
        close_card(only_card());
        EXPECT_EQ(flow_completions().size(), before + 1);
        EXPECT_EQ(state(), "IDLE");
        EXPECT_TRUE(built.empty());
        if (c.extra_log != nullptr) {
            EXPECT_EQ(log.messages_starting(info, "[UI] No selection content"),
                      std::vector<std::string>{c.extra_log});
        }
        session->add_product("3400930000001");
    }
}

TEST_F(AdviceFlowTest, SevenEligibilitiesAreReportedAndFiveReachTheWindow)
{
    flow({{"ordonnance_id", 7}, {"eligibilities", items(7)}});
    EXPECT_EQ(log.messages_starting(info, "[UI] Notification").at(0),
              "[UI] Notification ordonnance_id=7 reco=False ssw=True force_print=False timeout_ms=30000 elig=7");
    close_card(only_card());
    ASSERT_EQ(built.size(), 1U);
    ASSERT_TRUE(built[0].eligibilities.has_value());
    EXPECT_EQ(*built[0].eligibilities, (items(5).get<std::vector<json>>()));
}

TEST_F(AdviceFlowTest, NewAnalysisRemovesTheHeldCardWithoutItsEnd)
{
    flow({{"ordonnance_id", 1}, {"all_gratuit", {{{"texte", "ancien"}}}}});
    QPointer<NotificationWidget> old = &only_card();
    flow({{"ordonnance_id", 2}, {"all_gratuit", {{{"texte", "nouveau"}}}}});

    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->is_closed());
    EXPECT_TRUE(built.empty());
    EXPECT_TRUE(flow_completions().empty());
    auto& current = only_card();
    EXPECT_NE(&current, old.data());
    close_card(current);
    ASSERT_EQ(built.size(), 1U);
    EXPECT_EQ(built[0].ordonnance_id, 2);
}

TEST_F(AdviceFlowTest, FailedPrefetchStillShowsTheCardAndItsEndCompletesTheFlow)
{
    download_fails = true;
    flow({{"ordonnance_id", 1}, {"recommendation", RECO}, {"show_selection_window", false}});
    EXPECT_EQ(downloads.size(), 1U);
    EXPECT_FALSE(shows_picture(only_card()));

    // A worker that never ran its body: the dropped prefetch still delivers the card.
    download_fails = false;
    drop_prefetch = true;
    flow({{"ordonnance_id", 2}, {"recommendation", RECO}, {"show_selection_window", false}});
    EXPECT_EQ(downloads.size(), 1U);
    auto& card = only_card();
    EXPECT_FALSE(shows_picture(card));
    close_card(card);
    EXPECT_EQ(flow_completions().size(), 1U);
    EXPECT_EQ(state(), "IDLE");
}

TEST_F(AdviceFlowTest, ReshowBeforeWhileAndAfterTheCard)
{
    hub->reshow_last_top_left();
    EXPECT_TRUE(open_cards().empty());
    EXPECT_TRUE(log.messages_starting(info, "[UI]").empty());

    flow({{"ordonnance_id", 5}, {"recommendation", RECO}, {"all_gratuit", {{{"texte", "x"}}}}});
    hub->reshow_last_top_left();
    EXPECT_EQ(log.messages_starting(info, "[UI] Reshow"),
              std::vector<std::string>{"[UI] Reshow ignoré — notification encore affichée"});
    EXPECT_EQ(open_cards().size(), 1U);

    close_card(only_card());
    ASSERT_EQ(built.size(), 1U);
    dialogs[0]->reject();
    const auto completions = flow_completions().size();

    for (int round = 0; round < 2; ++round) {
        hub->reshow_last_top_left();
        auto& again = only_card();
        EXPECT_TRUE(shows_picture(again));
        close_card(again);
    }
    EXPECT_EQ(log.messages_starting(info, "[UI] Reshow last").size(), 2U);
    EXPECT_EQ(built.size(), 1U);
    EXPECT_EQ(flow_completions().size(), completions);
}

TEST_F(AdviceFlowTest, EligibilitiesOnlyReplacesTheBubbleOnlyInSingleTicketMode)
{
    const std::string key = "cle-visite";
    marks.note_window_passage("A9", key);
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single ticket" : "separate tickets");
        single_ticket = single;
        built.clear();
        hub->showEligibilityNotif(items(2), nullptr);
        QPointer<EligibilityNotificationWidget> bubble = hub->elig_notif();
        ASSERT_NE(bubble, nullptr);

        hub->showEligibilitiesOnly("A9", items(6), true, 25);
        ASSERT_EQ(built.size(), 1U);
        EXPECT_EQ(built[0].ordonnance_id, "A9");
        EXPECT_TRUE(built[0].conseils_gratuit.empty());
        EXPECT_TRUE(built[0].conseils_payant.empty());
        EXPECT_TRUE(built[0].force_print);
        EXPECT_EQ(built[0].force_print_delay, 25);
        EXPECT_EQ(built[0].eligibilities->size(), 6U); // not cut
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->is_closed(), single);

        // The bubble's re-show gives what the window took in single-ticket mode, for the window's visit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hub->reshow_last_bottom_right();
        ASSERT_NE(hub->elig_notif(), nullptr);
        EXPECT_EQ(hub->elig_notif()->shown().size(), single ? 5U : 2U);
        QPushButton* print = button_named(*hub->elig_notif(), QStringLiteral("Imprimer ces éligibilités"));
        ASSERT_NE(print, nullptr);
        print->click();
        if (single) {
            EXPECT_EQ(marks.passage_kinds(key, items(6)[0]), std::set<std::string>{"proposed"});
        }
    }
    EXPECT_EQ(log.messages_starting(info, "[UI] Eligibilities-only"),
              (std::vector<std::string>{
                  "[UI] Eligibilities-only selection ordonnance_id=A9 eligibilities=6 force_print=True",
                  "[UI] Eligibilities-only selection ordonnance_id=A9 eligibilities=6 force_print=True"}));

    printing_enabled = false;
    hub->showEligibilitiesOnly("A10", items(1), true, 25);
    EXPECT_FALSE(built.back().force_print);
}

} // namespace
} // namespace velmora::ui::testing
