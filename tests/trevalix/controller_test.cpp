#include "trevalix/controller.h"

#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/utf8_path.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/named_pipe.h"
#include "trevalix/controller_fixture.h"
#include "trevalix/label_device.h"
#include "trevalix/spool_fixture.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::controller_test {

using nlohmann::json;
using testing::served;
using velmora::testing::LogCapture;

class ControllerTest : public ::testing::Test, protected testing::ControllerFixture {
protected:
    std::unique_ptr<TrevalixController> controller =
        std::make_unique<TrevalixController>(options(), screen);
    std::shared_ptr<TrevalixCore> core = controller->core();

    // Runs what the thread side posted to the GUI thread.
    static void deliver() { QCoreApplication::processEvents(); }
};

// Once the capture runs, its threads (the spool, the poll, the scan dialog's hook) log through the same logger
// whenever they get to it, so a step's lines are read by their own beginning, never by their place in the log.

TEST_F(ControllerTest, FlagsApplyOnceAndDriveWhatIsShown)
{
    LogCapture log(TREVALIX_LOGGER);
    controller->apply_flags(json::object());
    EXPECT_TRUE(log.lines().empty());

    const json posologie = served({"trevalix_enabled", "posologie_print_enabled", "trevalix_alerts_enabled"});
    controller->apply_flags(posologie);
    controller->apply_flags(posologie);
    EXPECT_TRUE(core->capture_running());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[TREVALIX] drapeaux"),
              std::vector<std::string>{"[TREVALIX] drapeaux : capture=True alertes=True posologie=True "
                                       "silencieux=False remontee=False qr=False"});
    screen->cards.push_back({json::object(), {}, {}});

    controller->apply_flags(served({"trevalix_enabled", "posologie_print_enabled", "trevalix_alerts_enabled",
                                    "trevalix_silent_enabled", "trevalix_qr_enabled"}));
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"start", "hide"}));
    EXPECT_TRUE(screen->cards.empty());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[TREVALIX] MODE SILENCIEUX").size(), 1u);

    controller->apply_flags(served({}));
    EXPECT_FALSE(core->capture_running());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[TREVALIX] capture arrêtée").size(), 1u);
}

TEST_F(ControllerTest, ContactPointsDoNothingWhileTheFeatureIsOff)
{
    core->observe("3400936583412", std::nullopt);
    core->on_identity("Martin", "Paul", std::nullopt, std::nullopt);
    core->on_identity_reset("");
    core->on_f7();
    EXPECT_TRUE(event_names().empty());
    EXPECT_FALSE(core->sale().is_open());
    EXPECT_EQ(core->stats().to_json()["observed"], 0);
}

TEST_F(ControllerTest, DepartureIsPurgedOnceGoneAndThePanelClosedForTwentySeconds)
{
    controller->apply_flags(served({"trevalix_enabled", "posologie_print_enabled"}));
    core->on_identity("Martin", "Paul", std::nullopt, std::nullopt);
    core->observe("3400936583412", "DOLIPRANE");
    deliver();
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"start", "reset", "refresh"}));

    LogCapture log(TREVALIX_LOGGER);
    screen->panel_visible = true;
    controller->verifier_reset_differe();
    core->on_identity_reset("");
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[TREVALIX] patient parti"),
              std::vector<std::string>{"[TREVALIX] patient parti () : purge dans 20 s, onglet Posologie ouvert"});
    clock->advance(10);
    core->on_identity_reset("encart_vide");  // the count still runs from the first departure
    clock->advance(60);
    controller->verifier_reset_differe();  // the panel is open: no purge
    EXPECT_TRUE(core->sale().is_open());

    screen->panel_visible = false;
    controller->verifier_reset_differe();  // first tick that sees it closed
    clock->advance(19.9);
    controller->verifier_reset_differe();
    EXPECT_TRUE(core->sale().is_open());
    clock->advance(0.1);
    controller->verifier_reset_differe();
    EXPECT_FALSE(core->sale().is_open());
    EXPECT_FALSE(core->identity().current());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[TREVALIX] purge appliquée").at(0),
              "[TREVALIX] purge appliquée (encart_vide)");
    const auto names = event_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "poso_purge_differee"), 1);

    // The same patient read again cancels a pending departure.
    core->on_identity("Martin", "Paul", std::nullopt, std::nullopt);
    core->on_identity_reset("window_gone");
    core->on_identity("MARTIN", "paul", std::nullopt, std::nullopt);
    clock->advance(60);
    controller->verifier_reset_differe();
    controller->verifier_reset_differe();
    EXPECT_TRUE(core->identity().current());
}

TEST_F(ControllerTest, SaleStateAndSnapshotFollowTheResultsClock)
{
    controller->apply_flags(served({"trevalix_enabled"}));
    EXPECT_EQ(core->etat_vente(), "hors_vente");
    auto snapshot = core->diagnostic_snapshot(nullptr);
    EXPECT_EQ(snapshot["result_age_s"], nullptr);
    core->observe("3400936583412", std::nullopt);
    clock->advance(2.04);
    core->on_result({{"ok", true},
                     {"client_id", "c1"},
                     {"produits", json::array({{{"label", "DOLIPRANE"}, {"cip13", "3400936583412"},
                                                 {"acceptance", json::array({{{"cip7", "3658341"}}})}}})}});
    clock->advance(7.96);
    for (const char* cip : {"3400930000017", "3400930000024", "3400930000031"}) {
        core->observe(cip, std::nullopt);
    }
    EXPECT_EQ(core->etat_vente(), "4plus");
    snapshot = core->diagnostic_snapshot({{"detail", "dosage"}});
    EXPECT_EQ(snapshot["ordonnances"], 1);
    EXPECT_EQ(snapshot["result_age_s"], 8.0);
    EXPECT_EQ(snapshot["basket"][0]["t_rel_s"], -2.0);
    EXPECT_EQ(snapshot["basket"][0]["local"], "ok");
    EXPECT_EQ(snapshot["basket"][0]["matched_label"], "DOLIPRANE");
    EXPECT_EQ(snapshot["basket"][1]["t_rel_s"], 8.0);
    EXPECT_EQ(snapshot["basket"][1]["local"], "a_verifier");
    EXPECT_EQ(snapshot["ordo_lines"][0]["accept_count"], 1);
    EXPECT_EQ(snapshot["verdict_detail"], "dosage");
    const auto names = event_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "result_panier_1_3"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "boite_conforme"), names.end());
    EXPECT_EQ(core->stats().to_json()["matched"], 1);
}

TEST_F(ControllerTest, AlertsAreShownReportedSilentlyOrDroppedAsTheFlagsSay)
{
    const json alert{{"verdict", "mauvais_dosage"}, {"code", "3400930000017"}, {"client_id", "c1"}};
    controller->alert_received(alert);  // alerts off: not even counted
    EXPECT_EQ(core->stats().alerts, 0);

    controller->apply_flags(served({"trevalix_enabled", "trevalix_alerts_enabled", "trevalix_qr_enabled"}));
    controller->result_received({{"notifications", json::array({{{"type", "qr_ordonnance_numerique"}}})}});
    ASSERT_TRUE(screen->qr);
    EXPECT_EQ(screen->qr->titre, "QR code à scanner");
    EXPECT_EQ(screen->qr_floors.back(), 40);  // the host's floor alone
    controller->alert_received(alert);
    ASSERT_EQ(screen->cards.size(), 1u);
    EXPECT_EQ(screen->qr_floors.back(), 12 + 90 + 10);  // card bottom + 10, unscaled
    screen->dismiss(0);
    EXPECT_EQ(screen->qr_floors.back(), 40);

    controller->apply_flags(served({"trevalix_enabled", "trevalix_shadow_alerts_enabled"}));
    controller->alert_received(alert);
    EXPECT_TRUE(screen->cards.empty());
    EXPECT_EQ(core->stats().alerts, 2);
    // The report is sent from a thread of its own: read it under the fixture's lock.
    const auto first_report = [&]() -> std::optional<nlohmann::ordered_json> {
        const std::lock_guard lock(recorded->mutex);
        return recorded->shadow_reports.empty() ? std::nullopt : std::optional(recorded->shadow_reports.front());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return first_report().has_value(); }, 10000));
    const json report = json::parse(first_report()->dump());
    EXPECT_EQ(report["verdict"], "mauvais_dosage");
    EXPECT_EQ(report["client_id"], "c1");
    EXPECT_EQ(report["hds_ordonnance_id"], nullptr);
    EXPECT_EQ(report["snapshot"]["app"], "wp");
    const auto names = event_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "alert"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "alert_silent"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "qr_affiche"), 1);
}

TEST_F(ControllerTest, ServerKillSwitchStopsTheCaptureOnceAndPurgesTheSpool)
{
    controller->apply_flags(served({"trevalix_enabled"}));
    hds.answer(fakes::HDS_ROUTE_ORDO_UPLOAD, fakes::ScriptedAnswer::text("plus tard", 503));
    core->observe("1", std::nullopt);
    LogCapture log(TREVALIX_LOGGER);
    const auto spool = UploadSpool::create(
        {.spool_dir = root / "spool", .protection = options().facilities.protection, .clock = clock});
    spool->enqueue(testing::sample_pdf());
    controller->server_disabled();
    controller->server_disabled();
    EXPECT_FALSE(core->capture_running());
    EXPECT_TRUE(spool->pending().empty());
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[TREVALIX]"),
              (std::vector<std::string>{"[TREVALIX] kill switch serveur (comptoir_enabled=false) — capture arrêtée",
                                        "[TREVALIX] spool purgé à l'extinction : 1 pièce(s) perdue(s)"}));
    EXPECT_FALSE(core->sale().is_open());
    controller->apply_flags(served({}));
    controller->apply_flags(served({"trevalix_enabled"}));
    EXPECT_FALSE(controller->server_killed());
    EXPECT_TRUE(core->capture_running());
}

// A capture that cannot start leaves no service and keeps what waits in the spool; its cause goes to the log in
// the program's French words with the folder it concerns, and the pharmacist is told once, on screen, that the
// scans of this workstation are not kept and what to do.
TEST_F(ControllerTest, CaptureThatCannotStartKeepsTheSpoolLeavesNoServiceAndIsSaidOnceOnScreen)
{
    // What waits must stay: the server takes nothing meanwhile.
    hds.answer(fakes::HDS_ROUTE_ORDO_UPLOAD, fakes::ScriptedAnswer::text("plus tard", 503));
    const std::filesystem::path blocked = root / "blocked";
    std::ofstream(blocked) << "un fichier à la place du dossier de données";
    const struct {
        const char* name;
        std::function<void(TrevalixOptions&)> refuse;
        std::string cause;
    } cases[] = {
        {"watched folder missing", [&](TrevalixOptions&) { std::filesystem::remove_all(watch_dir); },
         "dossier surveillé inaccessible : " + core::utf8_of_path(watch_dir) + " : Fichier ou dossier introuvable"},
        {"data folder of the spool a file",
         [&](TrevalixOptions& refused) { refused.spool_dir = blocked / "trevalix" / "spool"; },
         "dossier privé impossible : " + core::utf8_of_path(blocked / "trevalix" / "spool")
             + " : Ce n'est pas un dossier"},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        std::filesystem::create_directories(watch_dir);
        const auto waiting = UploadSpool::create(
            {.spool_dir = root / "spool", .protection = options().facilities.protection, .clock = clock});
        waiting->enqueue(testing::sample_pdf());
        screen->capture_refusals.clear();
        TrevalixOptions refused = options();
        refusal.refuse(refused);
        TrevalixController refusing(std::move(refused), screen);
        LogCapture log(TREVALIX_LOGGER);
        refusing.apply_flags(served({"trevalix_enabled"}));
        deliver();
        EXPECT_FALSE(refusing.core()->capture_running());
        EXPECT_EQ(refusing.core()->api(), nullptr);
        EXPECT_EQ(waiting->pending().size(), 1u);
        EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[TREVALIX] capture NON démarrée : "),
                  std::vector<std::string> {"[TREVALIX] capture NON démarrée : " + refusal.cause});
        EXPECT_EQ(screen->capture_refusals,
                  std::vector<std::string> {"La capture des ordonnances scannées n'a pas démarré (" + refusal.cause
                                            + "). Les ordonnances scannées sur ce poste ne sont ni enregistrées ni "
                                              "analysées. Relancez Velmora ; si ce message revient, prévenez "
                                              "l'assistance."});
        // Said once: the same flags again start nothing and say nothing more.
        refusing.apply_flags(served({"trevalix_enabled"}));
        deliver();
        EXPECT_EQ(screen->capture_refusals.size(), 1u);
        waiting->purge();
    }
}

// A folder watcher that cannot start, as one whose folder is gone, once `ready` holds (or 10 s have passed).
class RefusingFolderWatcher final : public platform::FolderWatcher {
public:
    explicit RefusingFolderWatcher(std::function<bool()> ready) : ready_(std::move(ready)) { }
    void schedule(std::shared_ptr<platform::FolderEventHandler>, const std::filesystem::path&) override { }
    void start() override
    {
        static_cast<void>(QTest::qWaitFor(ready_, 10000));
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    void stop() override { }
    void join() override { }

private:
    const std::function<bool()> ready_;
};

// The spool's thread starts before the folder watcher: a pass it makes before the capture gives up sets nothing
// aside that was written at the program's clock, whatever day the machine's calendar says.
TEST_F(ControllerTest, ASpoolPassBeforeTheCaptureGivesUpSetsNothingAside)
{
    hds.answer(fakes::HDS_ROUTE_ORDO_UPLOAD, fakes::ScriptedAnswer::text("plus tard", 503));
    const auto waiting = UploadSpool::create(
        {.spool_dir = root / "spool", .protection = options().facilities.protection, .clock = clock});
    waiting->enqueue(testing::sample_pdf());
    // A pass ends by writing the state file, which then carries its last error.
    const auto pass_made = [state = waiting->spool_dir() / STATE_FILE] {
        const auto written = core::read_json_file(state);
        return written && !written->value("last_error", std::string()).empty();
    };
    TrevalixOptions refused = options();
    refused.facilities.folder_watcher = [pass_made] { return std::make_unique<RefusingFolderWatcher>(pass_made); };
    TrevalixController refusing(std::move(refused), screen);
    refusing.apply_flags(served({"trevalix_enabled"}));

    ASSERT_TRUE(pass_made()) << "the spool made no pass before the capture gave up";
    EXPECT_FALSE(refusing.core()->capture_running());
    EXPECT_EQ(waiting->pending().size(), 1u);
    EXPECT_TRUE(waiting->rejected_files().empty());
}

class ControllerRoadTest : public ::testing::Test, protected testing::ControllerFixture {};

TEST_F(ControllerRoadTest, ScanDialogToResultQrNoticeAndAlertCard)
{
    hds.handle(fakes::HDS_ROUTE_ORDO_RESULT, [](const fakes::RecordedRequest& request) {
        const json body = request.json().value_or(json::object());
        return fakes::ScriptedAnswer::json(
            {{"ok", true},
             {"client_id", body["client_id"]},
             {"produits", json::array({{{"label", "DOLIPRANE"}, {"cip13", "3400936583412"},
                                        {"acceptance", json::array({{{"cip7", "3658341"}}})}}})},
             {"notifications", json::array({{{"type", "qr_ordonnance_numerique"}, {"titre", "QR à scanner"}}})}});
    });
    hds.answer_json(fakes::HDS_ROUTE_ORDO_BASKET,
                    {{"verdicts", json::array({{{"verdict", "molecule_non_prevue"}, {"code", "3400930000017"},
                                               {"scanned_label", "IBUPROFENE"}}})}});
    LogCapture log(TREVALIX_LOGGER);
    TrevalixController controller(options(true), screen);
    const auto core = controller.core();
    controller.apply_flags(served({"trevalix_enabled", "trevalix_alerts_enabled", "trevalix_qr_enabled",
                                   "posologie_print_enabled"}));
    ASSERT_TRUE(core->capture_running());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !log.messages_starting(spdlog::level::info, "hook fenêtre").empty(); }, 10000));

    // A file outside a scan session is left alone.
    std::ofstream(watch_dir / "wph0000.pdf") << testing::sample_pdf("hors session");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !log.messages_starting(spdlog::level::debug, "[TREVALIX] wph*.pdf hors session").empty(); },
        10000));
    hooks->fire(platform::WIN_EVENT_SYSTEM_FOREGROUND, scan_dialog());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !log.messages_starting(spdlog::level::info, "fenêtre Numérisation").empty(); }, 10000));
    std::ofstream(watch_dir / "wph0001.pdf") << testing::sample_pdf();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->qr.has_value(); }, 20000));
    EXPECT_EQ(screen->qr->titre, "QR à scanner");
    EXPECT_EQ(hds.uploaded_client_ids().size(), 1u);
    // The judge's thread counts the capture once the piece is in the spool, whose thread may send it, and the
    // poll bring its result, first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return core->stats().captured != 0; }, 10000));
    EXPECT_EQ(core->stats().captured, 1);
    EXPECT_TRUE(std::find(screen->calls.begin(), screen->calls.end(), "refresh+notify") != screen->calls.end());

    core->observe("3400936583412", "DOLIPRANE");  // conforming: no alert
    core->observe("3400930000017", "IBUPROFENE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->cards.empty(); }, 20000));
    EXPECT_EQ(screen->cards[0].alert["scanned_label"], "IBUPROFENE");
    EXPECT_EQ(screen->qr_floors.back(), std::max(40, screen->cards[0].box.y + screen->cards[0].box.height + 10));

    screen->feedback("alerte_justifiee", screen->cards[0].alert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hds.requests(fakes::HDS_ROUTE_ORDO_FEEDBACK).empty(); }, 20000));
    const json feedback = hds.bodies(fakes::HDS_ROUTE_ORDO_FEEDBACK)[0];
    EXPECT_EQ(feedback["context"], (json{{"code", "3400930000017"}, {"verdict_panier", "molecule_non_prevue"},
                                         {"scanned_label", "IBUPROFENE"}}));

    controller.stop();
    EXPECT_FALSE(core->capture_running());
    EXPECT_FALSE(screen->qr);
    EXPECT_TRUE(screen->cards.empty());
}

// Something named like a scan that is none, put in the watched folder while the scan dialog is up.
struct Decoy {
    const char* kind;
    // Plants it at `path` (`root` is the test's folder); false when this system cannot.
    std::function<bool(const std::filesystem::path& path, const std::filesystem::path& root)> plant;
    // Whether its capture is tried (and missed) rather than refused before the file is opened.
    bool tried;
};

void PrintTo(const Decoy& decoy, std::ostream* out)
{
    *out << decoy.kind;
}

// A data folder that takes no byte (a full disk) when a scan comes: the scan is neither spooled nor counted, the
// pharmacist is told with the cause, and the log says the cause and the folder, never the piece's file.
TEST_F(ControllerRoadTest, AScanTheFullDataFolderRefusesIsSaidToThePharmacistWithItsCause)
{
    LogCapture log(TREVALIX_LOGGER);
    TrevalixController controller(options(true), screen);
    const auto core = controller.core();
    ASSERT_TRUE(open_scan_session(controller, log));
    const std::filesystem::path staged = root / "staged.pdf";
    std::ofstream(staged) << testing::sample_pdf();
    {
        const velmora::testing::RefusedFileBytes full_disk;
        // A rename writes no byte: the scan lands whole in the watched folder while the disk takes nothing.
        std::filesystem::rename(staged, watch_dir / "wph0002.pdf");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->scan_refusals.empty(); }, 20000));
    }
    const std::string cause = "Fichier trop volumineux";
    ASSERT_EQ(screen->scan_refusals.size(), 1u);
    EXPECT_EQ(screen->scan_refusals[0],
              "Ordonnance scannée non enregistrée : " + cause
                  + ". Elle ne sera pas analysée ; numérisez-la de nouveau une fois le "
                    "problème réglé.");
    EXPECT_EQ(log.messages(spdlog::level::err),
              std::vector<std::string> {"[TREVALIX] ordonnance scannée non mise en attente : " + cause + ", dossier "
                                        + core::utf8_of_path(root / "spool")});
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("ordo_"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("capture en erreur"), std::string::npos) << line.text;
    }
    EXPECT_EQ(core->stats().captured, 0);
    for (const auto& entry : std::filesystem::directory_iterator(root / "spool")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("ordo_")) << entry.path();
    }
    controller.stop();
}

class ControllerDecoyTest : public ::testing::TestWithParam<Decoy>, protected testing::ControllerFixture { };

TEST_P(ControllerDecoyTest, ADecoyNamedLikeAScanLeavesTheScanSessionToTheScan)
{
    // Captures are judged together on one thread: a pipe whose open waited for a writer would hold every later
    // capture of the session, and a decoy that took the session would leave the real scan ignored.
    LogCapture log(TREVALIX_LOGGER);
    TrevalixController controller(options(true), screen);
    const auto core = controller.core();
    ASSERT_TRUE(open_scan_session(controller, log));

    if (!GetParam().plant(watch_dir / "wph0009.pdf", root)) {
        GTEST_SKIP() << "cannot plant " << GetParam().kind << " here";
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return core->stats().missed == 1
                || !log.messages_starting(spdlog::level::info, "[TREVALIX] wph0009.pdf n'est pas un fichier").empty();
        },
        10000));
    std::ofstream(watch_dir / "wph0001.pdf") << testing::sample_pdf();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return core->stats().captured == 1
                || !log.messages_starting(spdlog::level::debug, "[TREVALIX] wph*.pdf hors session").empty();
        },
        20000));
    EXPECT_EQ(core->stats().captured, 1) << "the scan was left out of its session";
    EXPECT_EQ(core->stats().missed, GetParam().tried ? 1 : 0);
    controller.stop();
    EXPECT_FALSE(core->capture_running());
}

INSTANTIATE_TEST_SUITE_P(
    Decoys, ControllerDecoyTest,
    ::testing::Values(Decoy {"a named pipe",
                             [](const std::filesystem::path& path, const std::filesystem::path&) {
                                 return velmora::test::make_named_pipe(path);
                             },
                             false},
                      Decoy {"a dangling symbolic link",
                             [](const std::filesystem::path& path, const std::filesystem::path& root) {
                                 std::error_code error;
                                 std::filesystem::create_symlink(root / "nowhere.pdf", path, error);
                                 return !error;
                             },
                             true},
                      // Opened before its removal it is still no whole PDF; after it, it cannot be opened.
                      Decoy {"a file removed at once",
                             [](const std::filesystem::path& path, const std::filesystem::path&) {
                                 std::ofstream(path) << "%PDF-1.4";
                                 return std::filesystem::remove(path);
                             },
                             true},
                      Decoy {"a file that is no PDF",
                             [](const std::filesystem::path& path, const std::filesystem::path&) {
                                 return static_cast<bool>(std::ofstream(path) << "pas un PDF");
                             },
                             true}),
    [](const ::testing::TestParamInfo<Decoy>& decoy) {
        std::string name;
        for (const char c : std::string(decoy.param.kind)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The captures' clock, read by every capture: each pause advances it, but a pause taken on any thread but the
// folder watcher's waits until the watcher has reported every file of its listing, so that the clock reads 0 at
// each sighting, as if the files had all appeared together.
class SightingClock {
public:
    CaptureTiming timing()
    {
        return {.now =
                    [this] {
                        const std::lock_guard lock(mutex_);
                        return now_;
                    },
                .sleep =
                    [this](double seconds) {
                        if (std::this_thread::get_id() != watcher_thread_.load()) {
                            reported.wait();
                        }
                        const std::lock_guard lock(mutex_);
                        now_ += seconds;
                    }};
    }
    void watcher_thread_is_this() { watcher_thread_ = std::this_thread::get_id(); }

    core::Event reported;

private:
    std::mutex mutex_;
    double now_ = 0.0;
    std::atomic<std::thread::id> watcher_thread_ {};
};

// A folder watcher whose one listing, once the test lets it go, reports the given files created, in order, on its
// own thread, as a listing of a folder where they all appeared together would.
class ListedFolderWatcher final : public platform::FolderWatcher {
public:
    ListedFolderWatcher(std::vector<std::string> names, std::shared_ptr<SightingClock> clock,
                        std::shared_ptr<core::Event> go)
        : names_(std::move(names)), clock_(std::move(clock)), go_(std::move(go))
    { }
    ~ListedFolderWatcher() override
    {
        stop();
        join();
    }
    ListedFolderWatcher(const ListedFolderWatcher&) = delete;
    ListedFolderWatcher& operator=(const ListedFolderWatcher&) = delete;

    void schedule(std::shared_ptr<platform::FolderEventHandler> handler, const std::filesystem::path& folder) override
    {
        handler_ = std::move(handler);
        folder_ = folder;
    }
    void start() override
    {
        thread_ = std::thread([this] {
            clock_->watcher_thread_is_this();
            go_->wait();
            for (const std::string& name : names_) {
                if (stopped_) {
                    break;
                }
                handler_->on_created({.type = platform::FolderEventType::created, .src_path = folder_ / name});
            }
            clock_->reported.set();
        });
    }
    void stop() override
    {
        stopped_ = true;
        go_->set();
    }
    void join() override
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    const std::vector<std::string> names_;
    const std::shared_ptr<SightingClock> clock_;
    const std::shared_ptr<core::Event> go_;
    std::shared_ptr<platform::FolderEventHandler> handler_;
    std::filesystem::path folder_;
    std::atomic<bool> stopped_ {false};
    std::thread thread_;
};

// Twenty files named like a scan that are no PDF, in the folder with the real scan: each is judged for the whole
// stability bound, and the scan, judged with them rather than after them, is still taken within that bound of its
// appearance.
TEST_F(ControllerRoadTest, FilesThatAreNoPdfDelayTheScanByLessThanTheStabilityBound)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) {
        names.push_back("wph" + std::to_string(1000 + i) + ".pdf");
        std::ofstream(watch_dir / names.back()) << "pas un PDF";
    }
    names.push_back("wph1021.pdf");
    std::ofstream(watch_dir / names.back(), std::ios::binary) << testing::sample_pdf();
    const auto sighting = std::make_shared<SightingClock>();
    const auto go = std::make_shared<core::Event>();
    std::optional<double> captured_at;
    TrevalixOptions given = options(true);
    given.facilities.capture_timing = sighting->timing();
    given.facilities.folder_watcher = [&] { return std::make_unique<ListedFolderWatcher>(names, sighting, go); };
    given.on_event = [&, record = given.on_event](const std::string& name, const nlohmann::json& payload) {
        if (name == "captured") {
            const std::lock_guard lock(recorded->mutex);
            captured_at = sighting->timing().now();
        }
        record(name, payload);
    };
    LogCapture log(TREVALIX_LOGGER);
    TrevalixController controller(given, screen);
    const auto core = controller.core();
    ASSERT_TRUE(open_scan_session(controller, log));

    go->set();
    ASSERT_TRUE(QTest::qWaitFor([&] { return core->stats().captured + core->stats().missed == 21; }, 60000));
    EXPECT_EQ(core->stats().captured, 1);
    EXPECT_EQ(core->stats().missed, 20);
    {
        const std::lock_guard lock(recorded->mutex);
        ASSERT_TRUE(captured_at.has_value());
        EXPECT_LE(*captured_at, STABLE_TIMEOUT_S) << "the scan was taken " << *captured_at << " s after it appeared";
    }
    controller.stop();
}

} // namespace velmora::trevalix::controller_test

namespace velmora::trevalix::controller_test {

class PosologieWiringTest : public ::testing::Test, protected testing::ControllerFixture {};

// A label printer answering the default geometry and counting the labels it is given.
class CountingLabelIo final : public LabelIo {
public:
    PrintableArea printable_area(const std::string&) override { return {352, 136, 203}; }
    void print_image(const std::string& printer_name, const QImage&) override { printed.push_back(printer_name); }
    std::vector<std::string> printed;
};

TEST_F(PosologieWiringTest, TheTabIsBuiltOnceOverTheIdentityTheSaleAndTheLabelServicesOfTheHost)
{
    const auto io = std::make_shared<CountingLabelIo>();
    TrevalixOptions given = options();
    given.posologie.labels.load_config = [] {
        return json{{"label_printer_name", "\\\\srv\\Brother TD-2130N"}, {"label_printing_enabled", "false"}};
    };
    given.posologie.labels.list_printers = [] { return std::vector<std::string>{"HP LaserJet", "Brother TD-2130N"}; };
    given.posologie.labels.label_io = io;
    const TrevalixController controller(std::move(given), screen);
    ASSERT_EQ(screen->posologie_builds, 1);
    const PosologieServices& services = screen->posologie;

    controller.core()->identity().note("Martin", "Paul");
    controller.core()->observe("3400936583412", "DOLIPRANE");
    EXPECT_EQ(services.identity_provider(), std::make_pair(std::string("Martin"), std::string("Paul")));
    EXPECT_EQ(services.lines_provider(), json(controller.core()->sale().vue()));

    const json settings = services.printer_settings_provider();
    EXPECT_EQ(settings["printer_name"], "\\\\srv\\Brother TD-2130N");
    EXPECT_EQ(settings["enabled"], true); // the text "false" is a non-empty text
    EXPECT_EQ(services.label_printers(services.list_printers()), std::vector<std::string>{"Brother TD-2130N"});
    EXPECT_GT(services.capacity_fixed_fn(settings), 0);
    EXPECT_EQ(services.plan_fn(settings, "DOLIPRANE", "", "1 cp")["pages"], 1);
    const json printed = services.print_fn({{"medicament", "DOLIPRANE"}, {"posologie", "1 cp"}}, settings);
    EXPECT_EQ(printed["pages"], 1);
    EXPECT_EQ(io->printed, std::vector<std::string>{"\\\\srv\\Brother TD-2130N"});

    services.on_event("poso_onglet_vide");
    EXPECT_EQ(event_names().back(), "poso_onglet_vide");
}

TEST_F(PosologieWiringTest, WithoutALabelDeviceTheTabHasNoLabelService)
{
    const TrevalixController controller(options(), screen);
    const PosologieServices& services = screen->posologie;
    EXPECT_FALSE(services.printer_settings_provider);
    EXPECT_FALSE(services.print_fn);
    EXPECT_FALSE(services.capacity_fn);
    EXPECT_TRUE(services.identity_provider);
}

} // namespace velmora::trevalix::controller_test
