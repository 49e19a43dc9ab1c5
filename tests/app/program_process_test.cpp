// The built program itself, on a simulated desk whose data folder is a temporary folder, against the fake main,
// health-data and eligibility servers.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/utf8_path.h"
#include "counter/process/single_instance.h"
#include "counter/substitution/substitution_event.h"
#include "counter/substitution/substitution_journal_file.h"
#include "infra/log_guard.h"
#include "platform/desk/desk_message_boxes.h"
#include "platform/qt/qt_fonts.h"
#include "platform/single_instance.h"
#include "settings/config_file.h"
#include "support/fake_eligibility_server.h"
#include "support/fake_hds_server.h"
#include "support/fake_server.h"
#include "support/named_pipe.h"
#include "support/program_run.h"
#include "support/sim_desk.h"
#include "support/test_certificates.h"

namespace program_process_test {

using std::chrono::milliseconds;
using velmora::testing::exited_with;
using velmora::testing::ProgramRun;

constexpr int START_BUDGET_MS = 60000;
// The longest a quit may take whatever the servers do: the journal's 30 s quit flush and a few seconds.
constexpr int QUIT_BOUND_MS = 40000;
constexpr milliseconds START_BUDGET(START_BUDGET_MS);
constexpr milliseconds EXIT_WAIT(30000);

constexpr const char* PATIENT_QUERY_PATH = "/patient/eligibilities-by-name";

// Whether the OCR engine the program looks for is on this machine: without it no patient can be read.
bool ocr_engine_available()
{
    return !QStandardPaths::findExecutable("tesseract").isEmpty();
}

// RarAzuvuv's billing screen with a patient in its panel, as the monitor's OCR reads it.
QImage billing_screen_with_a_patient()
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(90, 110, 140));
    QPainter painter(&screen);
    painter.fillRect(QRect(0, 0, 1920, 1040), QColor(236, 240, 245));
    painter.setFont(velmora::platform::open_font_file("arial.ttf", 20));
    painter.setPen(QColor(20, 20, 60));
    int baseline = 187 + 40;
    for (const QString& line :
         {QString("Patient"), QString("Nom : DURAND"), QString("Prenom : CLAIRE"),
          QString("Lien/Ne(e) : ASSURE 14/06/1985 1 40 ans")}) {
        painter.drawText(QPoint(633 + 12, baseline), line);
        baseline += 45;
    }
    return screen;
}

// Every request answered one byte every 200 ms: no read time-out ever fires.
velmora::testing::ScriptedAnswer trickling_answer(const velmora::testing::RecordedRequest&)
{
    return velmora::testing::ScriptedAnswer::text("{}" + std::string(4000, ' '), 200, "application/json")
        .trickling(std::chrono::milliseconds(200));
}

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What becomes of the basket opened by a box scanned just before the quit: scanned again while the program quits,
// it stays open; left alone, its idle delay runs out during the quit and its analysis waits on the server when the
// program ends.
enum class BasketAtQuit { KeptOpen, InFlight };

class ProgramProcess : public ::testing::Test {
protected:
    void quit_with_every_server_trickling(BasketAtQuit basket);

    void SetUp() override
    {
        program_data_ = desk_.folder() / "ProgramData";
        data_dir_ = program_data_ / "Velmora";
        std::filesystem::create_directories(data_dir_ / "config");
        desk_.set_known_folder("ProgramData", program_data_);
        ASSERT_TRUE(desk_.write());
        main_server_.answer_json("POST", "/chat/api/log-startup/", nlohmann::json::object());
        std::ofstream(data_dir_ / "config" / "eligibility_server.json")
            << nlohmann::json{{"host", "127.0.0.1"}, {"port", eligibility_.port()}}.dump();
    }

    void write_settings(const nlohmann::json& settings)
    {
        std::ofstream(data_dir_ / "config.json") << settings.dump();
    }

    static nlohmann::json station_settings()
    {
        return {{"pharmacy_id", "PH-TEST"}, {"num_pharma", "123456"}, {"num_comptoir", 2},
                {"ticket_printing_enabled", false}};
    }

    // The program with the fake servers' addresses, its standard error merged into its output.
    std::unique_ptr<ProgramRun> start(const std::vector<std::string>& arguments = {},
                                      const std::vector<std::pair<std::string, std::string>>& extra_environment = {})
    {
        velmora::platform::ChildProcessOptions options {.program = VELMORA_WP_BINARY, .arguments = arguments};
        options.environment = {{"VELMORA_BASE_API_URL", main_server_.base_url()},
                               {"VELMORA_HDS_API_URL", hds_.base_url()},
                               {"VELMORA_ELIGIBILITY_API_TOKEN", eligibility_.token()},
                               {"VELMORA_DISCOVERY_PORT", "0"},
                               {"QT_QPA_PLATFORM", "offscreen"}};
        for (const auto& [name, value] : extra_environment) {
            const auto same = std::find_if(options.environment.begin(), options.environment.end(),
                                           [&name](const auto& variable) { return variable.first == name; });
            if (same != options.environment.end()) {
                same->second = value;
            } else {
                options.environment.emplace_back(name, value);
            }
        }
        options.removed_environment = {"ProgramData", "VELMORA_SKIP_SINGLE_INSTANCE", "VELMORA_VITALE"};
        auto program = std::make_unique<ProgramRun>(std::move(options));
        EXPECT_TRUE(program->started()) << program->start_error();
        return program;
    }

    // The eligibility server as announced with its TLS port and certificate fingerprint.
    void announce_eligibility_server(int port, int tls_port)
    {
        std::ofstream(data_dir_ / "config" / "eligibility_server.json")
            << nlohmann::json{{"host", "127.0.0.1"},
                              {"port", port},
                              {"tls_port", tls_port},
                              {"tls_fingerprint", velmora::testing::TestCertificate::shared().sha256}}
                   .dump();
    }

    // RarAzuvuv's billing window open on a patient.
    void put_a_patient_at_the_counter()
    {
        desk_.add_window(velmora::testing::WindowSpec{.title = "RarAzuvuv - Facturation", .rect = {0, 0, 1920, 1040}});
        desk_.set_screen_image(billing_screen_with_a_patient());
        ASSERT_TRUE(desk_.write());
    }

    // Reads the program's output until `server` has received the patient query.
    void wait_for_the_patient_query(ProgramRun& program, const velmora::testing::FakeServer& server)
    {
        QElapsedTimer waited;
        waited.start();
        while (server.requests_to("GET", PATIENT_QUERY_PATH).empty()) {
            ASSERT_LT(waited.elapsed(), START_BUDGET_MS) << read_text(log_file());
            program.read_for(milliseconds(50));
        }
    }

    std::filesystem::path log_file() const { return data_dir_ / "velmora_wp_feedback.log"; }
    std::filesystem::path lock_file() const { return data_dir_ / "VelmoraUI_Feedback.lock"; }

    velmora::testing::SimDesk desk_;
    std::filesystem::path program_data_;
    std::filesystem::path data_dir_;
    velmora::testing::FakeServer main_server_;
    velmora::testing::FakeHdsServer hds_;
    velmora::testing::FakeEligibilityServer eligibility_;
};

TEST_F(ProgramProcess, RunsUntilAskedToQuitThenStopsInOrderWithTheFinalCounters)
{
    write_settings(station_settings());
    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();

    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(0)) << program->output();

    const std::string log = read_text(log_file());
    const auto banner = log.find("Velmora RarAzuvuv OCR+ELIGIBILITES -- Starting");
    const auto summary = log.find("Pharmacy: PH-TEST | Comptoir: 2");
    const auto running = log.find("Running...");
    const auto final_line
        = log.find("[STATS] Final: {'tickets_printed': 0, 'tickets_ignored': 0, 'baskets_sent': 0}");
    ASSERT_NE(banner, std::string::npos) << log;
    ASSERT_NE(final_line, std::string::npos) << log;
    EXPECT_LT(banner, summary);
    EXPECT_LT(summary, running);
    EXPECT_LT(running, final_line);
    EXPECT_NE(log.find("[OPERATOR] integration.log not found, operator tracking disabled"), std::string::npos);

    // The start-up lines say what runs on this machine: the engine the monitor will start, the desk's windows,
    // no patient in the log and so nothing taken for one.
    EXPECT_EQ(log.find("[PII]"), std::string::npos) << log;
    EXPECT_NE(log.find("win32gui=bureau simulé)"), std::string::npos) << log;
    const auto engine_line = log.find("[DIAG WP] data[tesseract.exe]=");
    ASSERT_NE(engine_line, std::string::npos) << log;
    const std::string engine = log.substr(engine_line, log.find('\n', engine_line) - engine_line);
    if (log.find("'tesseract_exe': None") == std::string::npos) {
        EXPECT_NE(engine.find(" existe=True"), std::string::npos) << engine;
    }

    // The announcement went out before anything read the switches, with the station's values.
    const auto announcements = main_server_.requests_to("POST", "/chat/api/log-startup/");
    ASSERT_EQ(announcements.size(), 1U);
    const auto body = announcements[0].json();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->value("pharmacy_id", ""), "PH-TEST");
    EXPECT_EQ(body->value("num_comptoir", 0), 2);
}

TEST_F(ProgramProcess, AStartThatChangesNothingLeavesTheSettingsFileUntouched)
{
    // The settings as the program writes them, polled a minute ago, and the same QR data served again at start.
    velmora::settings::Settings settings = velmora::settings::overlay_on_defaults(station_settings());
    settings["ticket_qr_code_url"] = "https://bilan.example/qr";
    settings["ticket_qr_code_enabled"] = true;
    settings["client_settings_last_ok"]
        = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 60.0;
    const std::string written = velmora::settings::config_file_text(settings);
    std::ofstream(data_dir_ / "config.json", std::ios::binary) << written;
    const auto set_back = std::filesystem::last_write_time(data_dir_ / "config.json") - std::chrono::hours(1);
    std::filesystem::last_write_time(data_dir_ / "config.json", set_back);
    main_server_.answer_json("POST", "/chat/api/log-startup/",
                             {{"status", "ok"},
                              {"settings_notification",
                               {{"ticket_qr_code_url", "https://bilan.example/qr"}, {"ticket_qr_code_enabled", true}}}});

    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);

    ASSERT_NE(read_text(log_file()).find("[SETTINGS] ticket branding synced"), std::string::npos);
    EXPECT_EQ(read_text(data_dir_ / "config.json"), written);
    EXPECT_EQ(std::filesystem::last_write_time(data_dir_ / "config.json"), set_back);
}

TEST_F(ProgramProcess, TheStartRemovesWhatAKilledDocumentWriteLeftAndNothingElse)
{
    const std::filesystem::path public_root = desk_.folder() / "Public";
    desk_.set_known_folder("PUBLIC", public_root);
    ASSERT_TRUE(desk_.write());
    const std::filesystem::path kind = public_root / "Documents" / "OVELA" / "Entretiens AVK";
    std::filesystem::create_directories(kind);
    const std::filesystem::path leftover = kind / "AMELI_AVK_E1_DUPONT_Jean_20250101_101010.pdf.tmp";
    const std::filesystem::path foreign = kind / "notes.pdf.tmp";
    std::ofstream(leftover, std::ios::binary) << "%PDF-1.7\n% cut short by a kill";
    std::ofstream(foreign, std::ios::binary) << "not a document of ours";
    write_settings(station_settings());

    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    const std::string log = read_text(log_file());
    EXPECT_NE(log.find("[DOCUMENTS] 1 document(s) inachevé(s) d'une session précédente supprimé(s)"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("DUPONT"), std::string::npos) << log;
}

TEST_F(ProgramProcess, AQuitDuringTheSearchForAnEligibilityServerEndsTheListenAtOnce)
{
    // Without an address file, the monitor's first step listens for announcements for 6 s.
    std::filesystem::remove(data_dir_ / "config" / "eligibility_server.json");
    write_settings(station_settings());
    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    QElapsedTimer waited;
    waited.start();
    while (read_text(log_file()).find("[DISCOVERY] Écoute broadcast UDP") == std::string::npos) {
        ASSERT_LT(waited.elapsed(), START_BUDGET_MS);
        program->read_for(milliseconds(50));
    }

    QElapsedTimer stopping;
    stopping.start();
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_LT(stopping.elapsed(), 4000) << "the quit does not wait out the listen";
    EXPECT_EQ(*exit, exited_with(0));
    const std::string log = read_text(log_file());
    EXPECT_NE(log.find("[DISCOVERY] Écoute interrompue"), std::string::npos) << log;
    EXPECT_EQ(log.find("[DISCOVERY] Serveur d'éligibilités introuvable"), std::string::npos) << log;
    EXPECT_NE(log.find("[STATS] Final:"), std::string::npos) << log;
}

TEST_F(ProgramProcess, ASecondCopyEndsAtOnceWithoutOpeningTheLog)
{
    write_settings(station_settings());
    // This test holds the lock as the first copy would.
    std::vector<int> exits;
    const auto held = velmora::counter::lock_instance_file(lock_file(), velmora::platform::current_process_id(),
                                                           [&exits](int status) { exits.push_back(status); });
    ASSERT_TRUE(exits.empty());

    const auto second = start();
    const auto exit = second->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(0));
    EXPECT_FALSE(std::filesystem::exists(log_file()));
    EXPECT_TRUE(main_server_.requests().empty());
}

// A link of another account at the lock file's name, to a file of the user's: the counter takes its lock on a file
// of its own put in the link's place, and the user's file keeps its bytes.
TEST_F(ProgramProcess, ALinkAtTheLockFilesNameIsReplacedAndItsTargetKept)
{
    write_settings(station_settings());
    const std::filesystem::path victim = data_dir_ / "victim.txt";
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(victim, "do not touch"));
    std::filesystem::create_symlink(victim, lock_file());
    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(0)) << program->output();
    EXPECT_EQ(velmora::core::read_file_bytes(victim), "do not touch");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock_file())));
    EXPECT_FALSE(read_text(lock_file()).empty()) << "the counter's process id";
}

// Double-clicked on Windows, the program has no console: a start the lock stops says why in a window.
TEST_F(ProgramProcess, AFolderAtTheLockFilesNameStopsTheStartAndSaysSoInAWindow)
{
    write_settings(station_settings());
    desk_.set_section("message_boxes", {{"record", "message_boxes.jsonl"}});
    ASSERT_TRUE(desk_.write());
    std::filesystem::create_directories(lock_file() / "kept");
    const auto program = start();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(1)) << program->output();
    const velmora::platform::DeskSource desk([this] { return std::optional<std::filesystem::path>(desk_.file()); });
    const auto boxes = velmora::platform::recorded_message_boxes(*desk.current());
    ASSERT_EQ(boxes.size(), 1U) << program->output();
    EXPECT_EQ(boxes[0].title, velmora::counter::LOCK_STOP_TITLE);
    EXPECT_NE(boxes[0].text.find("un dossier porte le nom de son fichier de verrou ("
                                 + velmora::core::utf8_of_path(lock_file()) + ")"),
              std::string::npos)
        << boxes[0].text;
    EXPECT_TRUE(std::filesystem::exists(lock_file() / "kept"));
    EXPECT_FALSE(std::filesystem::exists(log_file()));
}

TEST_F(ProgramProcess, ALogThatCannotBeOpenedIsToldOnceInTheStartUpReportAndTheCounterRunsWithoutIt)
{
    write_settings(station_settings());
    std::filesystem::create_directories(log_file() / "kept");
    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    // On Windows nobody reads the error stream: the start-up report carries the failure to support.
    QElapsedTimer waited;
    waited.start();
    while (main_server_.requests_to("POST", "/chat/api/desktop-run-report/").empty()) {
        ASSERT_LT(waited.elapsed(), START_BUDGET_MS) << program->output();
        program->read_for(milliseconds(50));
    }
    const auto report = main_server_.requests_to("POST", "/chat/api/desktop-run-report/")[0].json();
    ASSERT_TRUE(report);
    EXPECT_NE(report->value("error", "").find("journal inaccessible"), std::string::npos) << report->dump();
    const std::string reported = (*report)["metrics"]["log"].value("error", "");
    EXPECT_EQ(reported.rfind("[LOG] Journal inaccessible (", 0), 0U) << report->dump();
    EXPECT_NE(reported.find(": le programme continue sans velmora_wp_feedback.log"), std::string::npos) << reported;
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(0)) << program->output();
    const std::string& output = program->output();
    const auto told = output.find("[LOG] Journal inaccessible (");
    EXPECT_NE(told, std::string::npos) << output;
    EXPECT_EQ(output.find("[LOG] Journal inaccessible (", told + 1), std::string::npos) << "told once: " << output;
    EXPECT_TRUE(std::filesystem::exists(log_file() / "kept"));
}

// A pipe put at the log's name by another account once held every start in the kernel's open for good, the
// single-instance lock with it; the counter now starts and logs to a file of its own put in the pipe's place.
TEST_F(ProgramProcess, APipeAtTheLogsNameHoldsNoStartUp)
{
    write_settings(station_settings());
    std::filesystem::create_directories(log_file().parent_path());
    // A later start: the log guard's purge of the logs written before it, which would take the pipe, is done.
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(velmora::infra::purge_marker_path(log_file()), "done"));
    if (!velmora::test::make_named_pipe(log_file())) {
        GTEST_SKIP() << "this system makes no named pipe";
    }
    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(0)) << program->output();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log_file())));
    EXPECT_NE(read_text(log_file()).find("Running..."), std::string::npos);
}

TEST_F(ProgramProcess, TheCardWorkerArgumentAnywhereRunsTheWorkerOnly)
{
    write_settings(station_settings());
    const auto worker = start({"--some-option", "--vitale-worker"});
    worker->close_stdin();
    const auto exit = worker->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    const std::string& output = worker->output();
    EXPECT_EQ(exit->code, 0);
    EXPECT_NE(output.find(R"({"type":"unavailable","code":"sdk_missing"})"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
    EXPECT_FALSE(std::filesystem::exists(log_file()));
    EXPECT_TRUE(main_server_.requests().empty());
}

TEST_F(ProgramProcess, ARefusedCalibrationEndsWithStatusZeroAndNothingStarted)
{
    nlohmann::json settings = station_settings();
    settings["ticket_printing_enabled"] = true;
    settings["ticket_printer_calibrated"] = false;
    settings["printer_name"] = "EPSON TM-T20III Receipt";
    write_settings(settings);

    const auto program = start();
    // The announcement comes after the quit requests are watched and before the calibration dialog; the quit
    // asked then closes the dialog the way the pharmacist's refusal does.
    QElapsedTimer elapsed;
    elapsed.start();
    while (main_server_.requests_to("POST", "/chat/api/log-startup/").empty()) {
        ASSERT_LT(elapsed.elapsed(), START_BUDGET_MS);
        ASSERT_TRUE(program->running()) << program->output();
        program->read_for(milliseconds(200));
    }
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, exited_with(0)) << program->output();

    const std::string log = read_text(log_file());
    EXPECT_NE(log.find("Velmora RarAzuvuv OCR+ELIGIBILITES -- Starting"), std::string::npos);
    EXPECT_EQ(log.find("[TREVALIX]"), std::string::npos) << "no side panel was built";
    EXPECT_EQ(log.find("[PATIENT] Monitor started"), std::string::npos);
    EXPECT_EQ(log.find("Running..."), std::string::npos);
    EXPECT_EQ(log.find("[STATS] Final"), std::string::npos);
}

TEST_F(ProgramProcess, TheShippedEngineIsSetUpBeforeTheQtApplicationExists)
{
    // A platform that cannot start ends the program inside the Qt application's constructor: what the program
    // wrote by then, it did before the application and its threads existed.
    write_settings(station_settings());
    const std::filesystem::path bundle = desk_.folder() / "bundle";
    std::filesystem::create_directories(bundle / "tesseract" / "tessdata");
    std::ofstream(bundle / "tesseract" / "tesseract.exe") << "";
    const auto program
        = start({}, {{"QT_QPA_PLATFORM", "velmora-absent-platform"}, {"VELMORA_DATA_DIR", bundle.string()}});
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    const std::string& output = program->output();
    EXPECT_NE(*exit, exited_with(0)) << output;
    EXPECT_EQ(output.find("Velmora RarAzuvuv OCR+ELIGIBILITES -- Starting"), std::string::npos)
        << "the program went past the Qt application";
    EXPECT_NE(output.find("[OCR] Tesseract bundl\u00e9 : " + (bundle / "tesseract" / "tesseract.exe").string()),
              std::string::npos)
        << output;
}

// Every wait at the quit is cut short by its owner's stop or its deadline: the substitution rules' first pull,
// the product resolver's map refresh, the health-data key lookup, the workstation token's enrolment and the
// statistics sent at the quit all sit on a request that a trickling server keeps alive.
void ProgramProcess::quit_with_every_server_trickling(BasketAtQuit basket)
{
    // RarAzuvuv's scan log, where a box scanned before the quit opens a basket: the telemetry holds a count.
    const std::filesystem::path scan_log = desk_.set_drive("C:") / "WPHARMA" / "zevevidaz.log";
    std::filesystem::create_directories(scan_log.parent_path());
    std::ofstream(scan_log) << "";
    ASSERT_TRUE(desk_.write());
    // Every server answers every request a byte every 200 ms: no read time-out ever fires. The eligibility server
    // announces TLS, whose port trickles as well. With the basket kept open a patient waits at the counter, so the
    // monitor's query is on its way over HTTPS, then in clear, when the quit comes; a patient on screen would keep
    // the other basket from its idle send (it waits for the delivery control), so that one has none.
    velmora::testing::FakeServer slow;
    velmora::testing::FakeServer slow_tls{velmora::testing::TestCertificate::shared()};
    slow.handle_others(trickling_answer);
    slow_tls.handle_others(trickling_answer);
    announce_eligibility_server(slow.port(), slow_tls.port());
    const bool patient = basket == BasketAtQuit::KeptOpen && ocr_engine_available();
    if (patient) {
        put_a_patient_at_the_counter();
    }
    write_settings(station_settings());
    // Notices journalled by the previous run, due at once.
    velmora::counter::SubstitutionJournalContents waiting{.pending = {}, .dropped = 0, .last_flush = 0.0};
    for (const char* uid : {"e1", "e2", "e3"}) {
        waiting.pending.push_back(velmora::counter::make_substitution_event(
            nlohmann::json{{"_event_uid", uid}}, "violet", "2025-03-14T09:26:53", std::nullopt));
    }
    const std::filesystem::path journal = data_dir_ / velmora::counter::SUBSTITUTION_EVENTS_FILE;
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(journal, velmora::counter::substitution_journal_text(waiting)));

    const auto program = start({},
                               {{"VELMORA_BASE_API_URL", slow.base_url()},
                                {"VELMORA_HDS_API_URL", slow.base_url()},
                                {"VELMORA_DATA_DIR", VELMORA_DATA_BUNDLE}});
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    // A box is scanned (again until the scan-log watcher has read one): the basket starts.
    const auto scan_a_box = [&scan_log] {
        std::ofstream(scan_log, std::ios::app)
            << "I " << QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm:ss").toStdString()
            << " LiveEdit: nom: AMOXICILLINE 1G CPR 14, CIP: 193595583, qte: 1\n";
    };
    QElapsedTimer scanning;
    scanning.start();
    while (read_text(log_file()).find("[SESSION] Basket #1 started") == std::string::npos) {
        ASSERT_LT(scanning.elapsed(), START_BUDGET_MS) << read_text(log_file());
        scan_a_box();
        program->read_for(milliseconds(500));
    }
    // The scheduled flush of the journal is under way on the trickling server.
    QElapsedTimer waited;
    waited.start();
    while (slow.requests_to("POST", "/chat/api/substitution-events/").empty()) {
        ASSERT_LT(waited.elapsed(), START_BUDGET_MS);
        program->read_for(milliseconds(50));
    }
    // The patient was asked about over the TLS port.
    if (patient) {
        wait_for_the_patient_query(*program, slow_tls);
    }

    QElapsedTimer stopping;
    stopping.start();
    program->request_quit();
    std::optional<velmora::platform::ExitStatus> exit;
    while (!(exit = program->wait_for_exit(milliseconds(1000)))) {
        ASSERT_LT(stopping.elapsed(), QUIT_BOUND_MS + 30000);
        if (basket == BasketAtQuit::KeptOpen) {
            scan_a_box();
        }
    }
    EXPECT_LT(stopping.elapsed(), QUIT_BOUND_MS);
    EXPECT_EQ(*exit, exited_with(0)) << program->output();
    EXPECT_EQ(read_text(log_file()).find("[API] Sending basket") != std::string::npos, basket == BasketAtQuit::InFlight)
        << read_text(log_file());

    // What the program keeps for its next start is there: the journal's events, the settings.
    const auto kept = velmora::counter::read_substitution_journal(read_text(journal), 5000);
    EXPECT_FALSE(kept.error);
    EXPECT_EQ(kept.contents.pending.size(), 3U);
    EXPECT_EQ(nlohmann::json::parse(read_text(data_dir_ / "config.json")).value("pharmacy_id", ""), "PH-TEST");
    EXPECT_NE(read_text(log_file()).find("[STATS] Final:"), std::string::npos);
    // The telemetry went to the server at the quit, and was cut short there.
    EXPECT_FALSE(slow.requests_to("POST", "/chat/api/ocr-telemetry/").empty());
}

TEST_F(ProgramProcess, AQuitCutsShortThePatientQueryInFlight)
{
    if (!ocr_engine_available()) {
        GTEST_SKIP() << "no OCR engine on this machine: no patient can be read from the billing window";
    }
    // Only the eligibility server trickles, on both its ports; the other servers answer at once.
    velmora::testing::FakeServer slow;
    velmora::testing::FakeServer slow_tls{velmora::testing::TestCertificate::shared()};
    slow.handle_others(trickling_answer);
    slow_tls.handle_others(trickling_answer);
    announce_eligibility_server(slow.port(), slow_tls.port());
    put_a_patient_at_the_counter();
    write_settings(station_settings());
    const auto program = start();
    ASSERT_TRUE(program->wait_for_output("Running...", START_BUDGET)) << program->output();
    // The HTTPS attempt has given up; the query now waits on the clear port, whose share of the query's budget
    // runs much longer than a quit.
    wait_for_the_patient_query(*program, slow);

    QElapsedTimer stopping;
    stopping.start();
    program->request_quit();
    const auto exit = program->wait_for_exit(EXIT_WAIT);
    ASSERT_TRUE(exit);
    EXPECT_LT(stopping.elapsed(), 10000) << "the quit waited for the query";
    EXPECT_EQ(*exit, exited_with(0)) << program->output();
    const std::string log = read_text(log_file());
    EXPECT_EQ(slow_tls.requests_to("GET", PATIENT_QUERY_PATH).size(), 1U) << log;
    EXPECT_NE(log.find("[ELIGIBILITY] Request cancelled"), std::string::npos) << log;
    EXPECT_EQ(log.find("[PATIENT] Monitor toujours occupé"), std::string::npos) << log;
    EXPECT_EQ(log.find("DURAND"), std::string::npos) << "no name in the log";
    EXPECT_NE(log.find("[STATS] Final:"), std::string::npos) << log;
}

TEST_F(ProgramProcess, WithEveryServerTricklingAQuitEndsWithinTheQuitFlushAndKeepsWhatWaits)
{
    quit_with_every_server_trickling(BasketAtQuit::KeptOpen);
}

TEST_F(ProgramProcess, WithEveryServerTricklingAQuitWhileABasketAnalysisWaitsEndsCleanly)
{
    quit_with_every_server_trickling(BasketAtQuit::InFlight);
}

} // namespace program_process_test
