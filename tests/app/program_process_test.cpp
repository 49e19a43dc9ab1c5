// The built program itself, on a simulated desk whose data folder is a temporary folder, against the fake main,
// health-data and eligibility servers.
#include <chrono>
#include <fstream>
#include <sstream>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "counter/process/single_instance.h"
#include "counter/substitution/substitution_event.h"
#include "counter/substitution/substitution_journal_file.h"
#include "platform/single_instance.h"
#include "settings/config_file.h"
#include "support/fake_eligibility_server.h"
#include "support/fake_hds_server.h"
#include "support/fake_server.h"
#include "support/sim_desk.h"

namespace program_process_test {

constexpr int START_BUDGET_MS = 60000;
// The longest a quit may take whatever the servers do: the journal's 30 s quit flush and a few seconds.
constexpr int QUIT_BOUND_MS = 40000;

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

    void start(QProcess& process, const QStringList& arguments = {},
               const std::vector<std::pair<QString, QString>>& extra_environment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_BASE_API_URL", QString::fromStdString(main_server_.base_url()));
        environment.insert("VELMORA_HDS_API_URL", QString::fromStdString(hds_.base_url()));
        environment.insert("VELMORA_ELIGIBILITY_API_TOKEN", QString::fromStdString(eligibility_.token()));
        environment.insert("VELMORA_DISCOVERY_PORT", "0");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("ProgramData");
        environment.remove("VELMORA_SKIP_SINGLE_INSTANCE");
        environment.remove("VELMORA_VITALE");
        for (const auto& [name, value] : extra_environment) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELMORA_WP_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Reads the program's output until `text` shows; false when the program ended or the budget ran out first.
    static bool wait_for_output(QProcess& process, std::string& output, const std::string& text)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (output.find(text) == std::string::npos) {
            if (elapsed.elapsed() > START_BUDGET_MS || process.state() == QProcess::NotRunning) {
                return false;
            }
            process.waitForReadyRead(500);
            output += process.readAll().toStdString();
        }
        return true;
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
    QProcess process;
    start(process);
    std::string output;
    ASSERT_TRUE(wait_for_output(process, output, "Running...")) << output;

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    output += process.readAll().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output;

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

    QProcess process;
    start(process);
    std::string output;
    ASSERT_TRUE(wait_for_output(process, output, "Running...")) << output;
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);

    ASSERT_NE(read_text(log_file()).find("[SETTINGS] ticket branding synced"), std::string::npos);
    EXPECT_EQ(read_text(data_dir_ / "config.json"), written);
    EXPECT_EQ(std::filesystem::last_write_time(data_dir_ / "config.json"), set_back);
}

TEST_F(ProgramProcess, AQuitDuringTheSearchForAnEligibilityServerEndsTheListenAtOnce)
{
    // Without an address file, the monitor's first step listens for announcements for 6 s.
    std::filesystem::remove(data_dir_ / "config" / "eligibility_server.json");
    write_settings(station_settings());
    QProcess process;
    start(process);
    std::string output;
    ASSERT_TRUE(wait_for_output(process, output, "Running...")) << output;
    QElapsedTimer waited;
    waited.start();
    while (read_text(log_file()).find("[DISCOVERY] Écoute broadcast UDP") == std::string::npos) {
        ASSERT_LT(waited.elapsed(), START_BUDGET_MS);
        process.waitForReadyRead(50);
    }

    QElapsedTimer stopping;
    stopping.start();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_LT(stopping.elapsed(), 4000) << "the quit does not wait out the listen";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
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

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(log_file()));
    EXPECT_TRUE(main_server_.requests().empty());
}

TEST_F(ProgramProcess, ALogThatCannotBeOpenedEndsTheStartWithTheErrorStatusAndItsTrace)
{
    write_settings(station_settings());
    // A folder where the log file should be: the log's set-up throws before anything else can report.
    std::filesystem::create_directories(log_file());
    QProcess process;
    start(process);
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string output = process.readAll().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "no abort: " << output;
    EXPECT_EQ(process.exitCode(), 1) << output;
    EXPECT_NE(output.find("[CRASH] Exception non g\u00e9r\u00e9e (MainThread)"), std::string::npos) << output;
    EXPECT_NE(output.find("spdlog::spdlog_ex: "), std::string::npos) << output;
    EXPECT_EQ(output.find("Running..."), std::string::npos) << output;
    EXPECT_TRUE(main_server_.requests().empty()) << "nothing started";
}

TEST_F(ProgramProcess, TheCardWorkerArgumentAnywhereRunsTheWorkerOnly)
{
    write_settings(station_settings());
    QProcess worker;
    start(worker, {"--some-option", "--vitale-worker"});
    worker.closeWriteChannel();
    ASSERT_TRUE(worker.waitForFinished(30000));
    const std::string output = worker.readAll().toStdString();
    EXPECT_EQ(worker.exitCode(), 0);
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

    QProcess process;
    start(process);
    // The announcement comes after the quit requests are watched and before the calibration dialog; the quit
    // asked then closes the dialog the way the pharmacist's refusal does.
    QElapsedTimer elapsed;
    elapsed.start();
    while (main_server_.requests_to("POST", "/chat/api/log-startup/").empty()) {
        ASSERT_LT(elapsed.elapsed(), START_BUDGET_MS);
        ASSERT_NE(process.state(), QProcess::NotRunning) << process.readAll().toStdString();
        process.waitForReadyRead(200);
    }
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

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
    QProcess process;
    start(process, {},
          {{"QT_QPA_PLATFORM", "velmora-absent-platform"},
           {"VELMORA_DATA_DIR", QString::fromStdString(bundle.string())}});
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string output = process.readAll().toStdString();
    EXPECT_FALSE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) << output;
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
    // Every server answers every request a byte every 200 ms: no read time-out ever fires.
    velmora::testing::FakeServer slow;
    slow.handle_others([](const velmora::testing::RecordedRequest&) {
        return velmora::testing::ScriptedAnswer::text("{}" + std::string(4000, ' '), 200, "application/json")
            .trickling(std::chrono::milliseconds(200));
    });
    std::ofstream(data_dir_ / "config" / "eligibility_server.json")
        << nlohmann::json{{"host", "127.0.0.1"}, {"port", slow.port()}}.dump();
    write_settings(station_settings());
    // Notices journalled by the previous run, due at once.
    velmora::counter::SubstitutionJournalContents waiting{.pending = {}, .dropped = 0, .last_flush = 0.0};
    for (const char* uid : {"e1", "e2", "e3"}) {
        waiting.pending.push_back(velmora::counter::make_substitution_event(
            nlohmann::json{{"_event_uid", uid}}, "violet", "2025-03-14T09:26:53", std::nullopt));
    }
    const std::filesystem::path journal = data_dir_ / velmora::counter::SUBSTITUTION_EVENTS_FILE;
    ASSERT_TRUE(velmora::core::write_text_file(journal, velmora::counter::substitution_journal_text(waiting)));

    QProcess process;
    start(process, {},
          {{"VELMORA_BASE_API_URL", QString::fromStdString(slow.base_url())},
           {"VELMORA_HDS_API_URL", QString::fromStdString(slow.base_url())},
           {"VELMORA_DATA_DIR", QStringLiteral(VELMORA_DATA_BUNDLE)}});
    std::string output;
    ASSERT_TRUE(wait_for_output(process, output, "Running...")) << output;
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
        process.waitForReadyRead(500);
    }
    // The scheduled flush of the journal is under way on the trickling server.
    QElapsedTimer waited;
    waited.start();
    while (slow.requests_to("POST", "/chat/api/substitution-events/").empty()) {
        ASSERT_LT(waited.elapsed(), START_BUDGET_MS);
        process.waitForReadyRead(50);
    }

    QElapsedTimer stopping;
    stopping.start();
    process.terminate();
    while (!process.waitForFinished(1000)) {
        ASSERT_LT(stopping.elapsed(), QUIT_BOUND_MS + 30000);
        if (basket == BasketAtQuit::KeptOpen) {
            scan_a_box();
        }
    }
    EXPECT_LT(stopping.elapsed(), QUIT_BOUND_MS);
    output += process.readAll().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output;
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

TEST_F(ProgramProcess, WithEveryServerTricklingAQuitEndsWithinTheQuitFlushAndKeepsWhatWaits)
{
    quit_with_every_server_trickling(BasketAtQuit::KeptOpen);
}

TEST_F(ProgramProcess, WithEveryServerTricklingAQuitWhileABasketAnalysisWaitsEndsCleanly)
{
    quit_with_every_server_trickling(BasketAtQuit::InFlight);
}

} // namespace program_process_test
