// The road of one scanned box through the substitution notices: RarAzuvuv writes a line in its scan log, the
// scan-log reader resolves the product id, the basket session asks the rules store (pulled from the main server)
// for a trigger, the hub shows the violet card and copies the proposed code, and the journal keeps the notice.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "counter/basket/scan_session.h"
#include "counter/logwatch/zevevidaz_thread.h"
#include "counter/process/display_scale.h"
#include "counter/substitution/resolver_startup.h"
#include "counter/substitution/substitution_clipboard.h"
#include "counter/substitution/substitution_journal.h"
#include "counter/substitution/substitution_store.h"
#include "counter/basket/scan_session_fakes.h"
#include "support/fake_substitution_rules.h"
#include "ui/cards/substitution_card.h"
#include "ui/hub/ui_controller.h"

namespace velmora::ui::substitution_road_test {

using counter::session_test::CapturedThreads;
using counter::session_test::ManualTimers;
using nlohmann::ordered_json;

// RarAzuvuv's ten-digit id "0123456789" is the CIP13 below by the code arithmetic alone, without any request.
constexpr const char* RAW_ID = "0123456789";
constexpr const char* SCANNED_CIP = "3400234567893";
constexpr const char* PROPOSED_CIP = "3400930000002";

ordered_json served_trigger()
{
    return {{"category", "generique"},
            {"molecule", "PARACETAMOL"},
            {"scanned_brand", "EXEMPLE 1000"},
            {"trigger_type", "scan"},
            {"candidates",
             {{{"brand", "PARACETAMOL A"}, {"cip13", "3400930000001"}},
              {{"brand", "PARACETAMOL B"}, {"cip13", PROPOSED_CIP}, {"preferred", true}}}}};
}

class SubstitutionRoadTest : public ::testing::Test {
protected:
    SubstitutionRoadTest()
    {
        rules.serve_channel_json(
            "general", velmora::testing::FakeSubstitutionRules::success("v1", ordered_json{{SCANNED_CIP, served_trigger()}},
                                                               ordered_json{{"copy_cip_to_clipboard", true}}));
        store->sync_all();
    }

    ~SubstitutionRoadTest() override
    {
        hub.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HubServices hub_services()
    {
        HubServices s;
        s.substitution_display_ms = [store = store](const nlohmann::json& t) { return store->display_ms(t); };
        s.substitution_clipboard_enabled = [store = store](const nlohmann::json& t) {
            return store->clipboard_enabled(t);
        };
        s.substitution_copy_target = &counter::_substitution_copy_target;
        s.copy_barcode_to_clipboard = [this](const nlohmann::json& code) {
            return counter::_copy_barcode_to_clipboard(code, [this](const QString& text) {
                clipboard.push_back(text.toStdString());
            });
        };
        s.journal_record = [journal = journal](const nlohmann::json& t, std::string_view render) {
            journal->record(t, render);
        };
        s.logos.kill_switch = [] { return QStringLiteral("1"); };
        s.run_detached = [](std::string, std::function<void()> body) { body(); };
        return s;
    }

    counter::ScanSessionServices session_services()
    {
        counter::ScanSessionServices s;
        s.substitution_check = [store = store](const std::string& cip) { return store->check(cip); };
        s.clock = clock;
        s.timers = timers;
        s.start_thread = threads.starter();
        return s;
    }

    void append(const std::string& text) const
    {
        std::ofstream(scan_log, std::ios::app | std::ios::binary) << text;
    }

    QTemporaryDir dir;
    const std::filesystem::path data_dir = dir.path().toStdString();
    const std::filesystem::path scan_log = data_dir / "zevevidaz.log";
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::shared_ptr<const core::HttpClient> http = std::make_shared<core::HttpClient>();
    velmora::testing::FakeSubstitutionRules rules;
    std::shared_ptr<counter::SubstitutionRulesStore> store =
        std::make_shared<counter::SubstitutionRulesStore>(counter::SubstitutionStoreOptions{
            .base_url = rules.base_url(), .num_pharma = "123", .data_dir = data_dir, .http = http, .clock = clock});
    std::shared_ptr<counter::SubstitutionEventJournal> journal = std::make_shared<counter::SubstitutionEventJournal>(
        http, *clock, counter::SubstitutionJournalOptions{.data_dir = data_dir, .base_url = rules.base_url()});
    std::vector<std::string> clipboard;
    counter::DisplayScale display;
    std::unique_ptr<UiController> hub =
        std::make_unique<UiController>(UiControllerOptions{.display = &display, .services = hub_services()});
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    CapturedThreads threads;
};

TEST_F(SubstitutionRoadTest, AScanLogLineBecomesAShownNoticeACopiedCodeAndAJournalEvent)
{
    // The hub outlives the session, which only borrows it.
    const std::shared_ptr<counter::HubSignals> signals(std::shared_ptr<void>(), hub.get());
    counter::ScanSession session(signals, session_services());
    auto resolver = std::make_shared<rarazuvuv::ProductResolver>(rarazuvuv::ProductResolverOptions{
        .local_db_path = data_dir / "produits_map_cache.db", .clock = clock});
    append("");
    counter::ZevevIdazThread reader(
        scan_log,
        [&session](const std::string& cip, const std::string& nom, long long qty) {
            session.add_product(cip, nom, qty);
        },
        {.resolver = counter::scan_log_resolver(resolver)});
    counter::ZevevIdazWatchdogHandler handler(reader);

    append(std::string("A 17/12/2026 10:15:02 LiveEdit: nom: EXEMPLE 1000, CIP: ") + RAW_ID + ", qte: 1\r\n");
    handler.on_modified({.type = platform::FolderEventType::modified, .src_path = scan_log});
    QCoreApplication::processEvents();

    auto* card = qobject_cast<SubstitutionNotificationWidget*>(hub->subst_notif());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(clipboard, std::vector<std::string>{PROPOSED_CIP});
    ASSERT_EQ(journal->pending_count(), 1u);
    const ordered_json event = journal->snapshot().pending.front();
    EXPECT_EQ(event.value("cip", ""), SCANNED_CIP);
    EXPECT_EQ(event.value("render", ""), "violet");
    EXPECT_EQ(event.value("category", ""), "generique");

    // The same box scanned again within the window raises no second notice.
    append(std::string("A 17/12/2026 10:15:09 LiveEdit: nom: EXEMPLE 1000, CIP: ") + RAW_ID + ", qte: 1\r\n");
    handler.on_modified({.type = platform::FolderEventType::modified, .src_path = scan_log});
    QCoreApplication::processEvents();
    EXPECT_EQ(journal->pending_count(), 1u);
    EXPECT_EQ(session.snapshot().products, std::vector<std::string>{SCANNED_CIP});
}

} // namespace velmora::ui::substitution_road_test
