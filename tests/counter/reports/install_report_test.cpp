// The installation report against a fake main server: the exact body, the missing elements, the marker written
// only on a status below 400 (atomically, keeping the pairs already reported), the report's own checks failing
// soft, and the logs the answer asks for.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "core/http.h"
#include "core/json_text.h"
#include "counter/process/app_log.h"
#include "counter/reports/install_report.h"
#include "counter/reports/log_upload.h"
#include "support/fake_main_reports.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::counter {
namespace install_report_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

ReportStation station(long long num_comptoir = 2, std::string num_pharma = "12345")
{
    return {.num_pharma = std::move(num_pharma), .num_comptoir = num_comptoir, .version = "3.4.1", .hostname = "COMPTOIR-2"};
}

InstallReportInputs inputs_for(const std::filesystem::path& dir)
{
    return {
        .has_ocr = true,
        .product_db_path = dir / "produits_reduits.db",
        .wpharma_dir = "C:\\RarAzuvuv",
        .lgo_version = "11.2",
        .zevevidaz_path = dir / "zevevidaz.log",
        .integration_log_path = std::nullopt,
        .printer_configured = "EPSON TM-T20",
        .printer_calibrated = true,
        .printing_enabled = true,
        .platform = {.os_version = "10.0.19045", .runtime_version = "6.4.2", .frozen = true, .screen_count = 2,
                     .screen_resolution = "1920x1080"},
    };
}

TEST(InstallReportBody, IsTheServersJsonTextWithEveryFindingInPlace)
{
    InstallReportFacts facts{
        .inputs = inputs_for("/data"),
        .tesseract_diagnostics = "{'packaged': True}",
        .product_db_found = true,
        .product_count = 4210,
        .zevevidaz_found = false,
        .printer_detected = std::nullopt,
        .startup_ok = true,
    };
    facts.inputs.ocr_import_error = std::nullopt;

    EXPECT_EQ(
        core::dump_json(install_report_body(facts, station())),
        R"({"num_pharma": "12345", "app": "wp", "component": "comptoir", "status": "success", )"
        R"("stage": "first-run", "error": "", "metrics": {"first_run": true, )"
        R"("ocr": {"has_ocr": true, "import_error": null, "tesseract": "{'packaged': True}"}, )"
        R"("csv": {"path": "/data/produits_reduits.db", "found": true, "product_count": 4210}, )"
        R"("rarazuvuv": {"wpharma_dir": "C:\\RarAzuvuv", "lgo_version": "11.2", )"
        R"("zevevidaz_path": "/data/zevevidaz.log", "zevevidaz_found": false, "integration_log_found": false}, )"
        R"("printer": {"configured": "EPSON TM-T20", "detected": null, "calibrated": true, "printing_enabled": true}, )"
        R"("platform": {"os_version": "10.0.19045", "python_version": "6.4.2", "frozen": true, )"
        R"("screen_count": 2, "screen_resolution": "1920x1080"}, "startup_announce": true, )"
        R"("log": {"file_written": true, "error": null}, "settings": {"saved": true, "error": null}}, )"
        R"("hostname": "COMPTOIR-2", "version": "3.4.1"})");
}

TEST(InstallReportBody, MissingElementsMakeTheStatusAnError)
{
    struct Case {
        bool has_ocr;
        bool product_db_found;
        bool startup_ok;
        std::optional<std::string> log_failure;
        std::string status;
        std::string error;
        std::optional<std::string> settings_failure = std::nullopt;
    };
    const std::string log_line = "[LOG] Journal inaccessible (is a folder) : le programme continue sans x.log";
    const std::vector<Case> cases = {
        {true, true, true, std::nullopt, "success", ""},
        {true, false, false, std::nullopt, "error",
         "catalogue produits introuvable ; serveur injoignable au démarrage"},
        {false, true, true, std::nullopt, "error", "OCR indisponible"},
        {false, false, false, std::nullopt, "error",
         "OCR indisponible ; catalogue produits introuvable ; serveur injoignable au démarrage"},
        {true, true, true, log_line, "error", "journal inaccessible"},
        {true, true, true, std::nullopt, "error", "réglages du poste non enregistrés", "réponses refusées"},
        {true, true, true, log_line, "error", "journal inaccessible ; réglages du poste non enregistrés",
         "réponses refusées"},
    };
    for (const Case& c : cases) {
        InstallReportFacts facts{.product_db_found = c.product_db_found, .startup_ok = c.startup_ok};
        facts.inputs.has_ocr = c.has_ocr;
        facts.inputs.log_failure = c.log_failure;
        facts.inputs.settings_failure = c.settings_failure;
        const auto body = install_report_body(facts, station());
        EXPECT_EQ(body["status"], c.status);
        EXPECT_EQ(body["error"], c.error);
        EXPECT_EQ(body["metrics"]["log"]["file_written"], !c.log_failure.has_value());
        EXPECT_EQ(body["metrics"]["log"]["error"], c.log_failure ? nlohmann::ordered_json(*c.log_failure) : nullptr);
        EXPECT_EQ(body["metrics"]["settings"]["saved"], !c.settings_failure.has_value());
        EXPECT_EQ(body["metrics"]["settings"]["error"],
                  c.settings_failure ? nlohmann::ordered_json(*c.settings_failure) : nullptr);
    }
}

class InstallReportTest : public ::testing::Test {
protected:
    InstallReportTest() { velmora::testing::install_main_reports_routes(server); }

    std::shared_ptr<InstallReporter> make(ReportStation current, InstallReportProbes probes = default_probes())
    {
        auto uploads = std::make_shared<LogUploader>(http, clock,
            LogUploaderOptions{.base_url = server.base_url(), .station = [current] { return current; },
                               .wp_log_file = data_dir / "velmora_wp_feedback.log",
                               .updater_log_file = updater_log_path(data_dir)});
        return std::make_shared<InstallReporter>(http, uploads,
            InstallReporterOptions{.base_url = server.base_url(), .station = [current] { return current; },
                                   .data_dir = data_dir, .probes = std::move(probes)});
    }

    static InstallReportProbes default_probes()
    {
        return {.tesseract_diagnostics = [] { return std::string(600, 'd'); },
                .detect_receipt_printer = [] { return std::optional<std::string>("EPSON TM-T20"); }};
    }

    void run(ReportStation current, bool startup_ok = true)
    {
        make(std::move(current))->maybe_send_first_run_report(inputs_for(data_dir), 4210, startup_ok);
    }

    std::vector<velmora::testing::RecordedRequest> reports() const
    {
        return velmora::testing::posts_to(server, velmora::testing::DESKTOP_RUN_REPORT_ROUTE);
    }

    std::optional<std::string> marker_text() const
    {
        return core::read_text_file(data_dir / STARTUP_REPORT_MARKER_NAME);
    }

    QTemporaryDir dir;
    const std::filesystem::path data_dir{dir.path().toStdString()};
    FakeServer server;
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
};

TEST_F(InstallReportTest, AReportedPairIsNeverSentAgainAndANewCounterIsReported)
{
    std::ofstream(data_dir / "produits_reduits.db") << "db";
    std::ofstream(data_dir / "zevevidaz.log") << "";
    std::vector<core::HttpRequest> seen;
    http->add_hook(server.base_url(), {.before = [&](core::HttpRequest& request) { seen.push_back(request); }, .after = {}});
    const LogCapture log(APP_LOGGER_NAME);

    run(station(9));
    run(station(9));

    ASSERT_EQ(reports().size(), 1U);
    const auto body = *reports()[0].json();
    EXPECT_EQ(body["status"], "success");
    EXPECT_EQ(body["error"], "");
    EXPECT_EQ(body["metrics"]["ocr"]["tesseract"], std::string(500, 'd'));
    EXPECT_EQ(body["metrics"]["csv"]["found"], true);
    EXPECT_EQ(body["metrics"]["rarazuvuv"]["zevevidaz_found"], true);
    EXPECT_EQ(body["metrics"]["printer"]["detected"], "EPSON TM-T20");
    EXPECT_EQ(marker_text(), R"({"12345_9": true})");
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[FIRST-RUN] Rapport d'installation envoyé (pharma=12345 comptoir=9, success)"});
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_DOUBLE_EQ(seen[0].connect_timeout_seconds, 15.0);
    EXPECT_DOUBLE_EQ(seen[0].read_timeout_seconds, 15.0);

    run(station(2));
    EXPECT_EQ(reports().size(), 2U);
    EXPECT_EQ(marker_text(), R"({"12345_9": true, "12345_2": true})");
    EXPECT_EQ(velmora::testing::temporary_files_beside(data_dir / STARTUP_REPORT_MARKER_NAME),
              std::vector<std::string> {});
}

TEST_F(InstallReportTest, AStartWithoutItsLogFileReportsItEvenForAPairAlreadyReported)
{
    std::ofstream(data_dir / "produits_reduits.db") << "db";
    run(station(9));
    ASSERT_EQ(reports().size(), 1U);
    InstallReportInputs without_log = inputs_for(data_dir);
    without_log.log_failure = "[LOG] Journal inaccessible (is a folder) : le programme continue sans x.log";
    make(station(9))->maybe_send_first_run_report(without_log, 4210, true);
    ASSERT_EQ(reports().size(), 2U);
    const auto body = *reports()[1].json();
    EXPECT_EQ(body["error"], "journal inaccessible");
    EXPECT_EQ(body["metrics"]["log"]["error"], *without_log.log_failure);
    EXPECT_EQ(marker_text(), R"({"12345_9": true})");
}

TEST_F(InstallReportTest, AnErrorStatusLeavesNoMarkerSoTheNextStartSendsAgain)
{
    server.answer("POST", velmora::testing::DESKTOP_RUN_REPORT_ROUTE, ScriptedAnswer::json({{"detail", "boom"}}, 500));
    const LogCapture log(APP_LOGGER_NAME);

    run(station(), false);

    ASSERT_EQ(reports().size(), 1U);
    EXPECT_EQ(reports()[0].json()->at("error"), "catalogue produits introuvable ; serveur injoignable au démarrage");
    EXPECT_FALSE(marker_text().has_value());
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[FIRST-RUN] HTTP 500 — sera retenté au prochain démarrage"});

    velmora::testing::install_main_reports_routes(server);
    run(station());
    EXPECT_EQ(reports().size(), 2U);
    EXPECT_EQ(marker_text(), R"({"12345_2": true})");
}

TEST_F(InstallReportTest, NothingIsSentWithoutAPharmacyNumber)
{
    run(station(2, ""));
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(marker_text().has_value());
}

TEST_F(InstallReportTest, FailingChecksGiveTheirFallbacks)
{
    const InstallReportProbes failing{
        .tesseract_diagnostics = []() -> std::string { throw std::runtime_error("engine folder unreadable"); },
        .detect_receipt_printer = []() -> std::optional<std::string> { throw std::runtime_error("spooler down"); },
    };
    make(station(), failing)->maybe_send_first_run_report(inputs_for(data_dir), 0, true);

    ASSERT_EQ(reports().size(), 1U);
    const auto metrics = reports()[0].json()->at("metrics");
    EXPECT_EQ(metrics["ocr"]["tesseract"], "indisponible: engine folder unreadable");
    EXPECT_EQ(metrics["printer"]["detected"], nullptr);
}

TEST_F(InstallReportTest, AnAnswerThatIsNotJsonComesAfterTheMarker)
{
    server.answer("POST", velmora::testing::DESKTOP_RUN_REPORT_ROUTE, ScriptedAnswer::text("<html>ok</html>"));
    const LogCapture log(APP_LOGGER_NAME);

    run(station());

    EXPECT_EQ(marker_text(), R"({"12345_2": true})");
    // The report reached the server: the log says so, and that only its answer was unusable.
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[FIRST-RUN] Rapport d'installation envoyé ").size(), 1U);
    EXPECT_TRUE(log.messages_starting(spdlog::level::debug, "[FIRST-RUN] Envoi impossible (").empty());
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[FIRST-RUN] Réponse au rapport inexploitable ("),
              std::vector<std::string>{
                  "[FIRST-RUN] Réponse au rapport inexploitable (the answer is not JSON) — non bloquant"});
}

TEST_F(InstallReportTest, AnUnreadableMarkerIsLeftAsItWasAndTheReportStillGoes)
{
    const std::filesystem::path marker = data_dir / STARTUP_REPORT_MARKER_NAME;
    std::ofstream(marker) << "{not json";
    const LogCapture log(APP_LOGGER_NAME);

    run(station());

    EXPECT_EQ(reports().size(), 1U);
    EXPECT_EQ(marker_text(), "{not json");
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[FIRST-RUN] Marqueur non écrit: ").size(), 1U);
    EXPECT_EQ(log.messages(spdlog::level::info).size(), 1U);
}

TEST_F(InstallReportTest, TheAnswerMayAskForTheLogsUploadedOnTheReportsThread)
{
    server.answer_json("POST", velmora::testing::DESKTOP_RUN_REPORT_ROUTE,
                       {{"ok", true}, {"upload_logs", true}, {"upload_logs_updater", true}});
    std::vector<std::string> threads;
    auto reporter = std::make_shared<InstallReporter>(http,
        std::make_shared<LogUploader>(http, clock,
            LogUploaderOptions{.base_url = server.base_url(), .station = [] { return station(); },
                               .wp_log_file = data_dir / "velmora_wp_feedback.log",
                               .updater_log_file = updater_log_path(data_dir)}),
        InstallReporterOptions{.base_url = server.base_url(), .station = [] { return station(); },
                               .data_dir = data_dir, .probes = default_probes(),
                               .runner = [&](const std::string& name, std::function<void()> job) {
                                   threads.push_back(name);
                                   job();
                               }});

    reporter->start_first_run_report(inputs_for(data_dir), 10, true);

    EXPECT_EQ(threads, std::vector<std::string>{"first-run-report"});
    const auto uploads = velmora::testing::posts_to(server, velmora::testing::DESKTOP_LOGS_UPLOAD_ROUTE);
    ASSERT_EQ(uploads.size(), 2U);
    EXPECT_EQ(uploads[0].part("app")->content, "wp");
    EXPECT_EQ(uploads[1].part("app")->content, "updater");
}

TEST(InstallReportPlatform, ScreensComeFromTheGuiApplication)
{
    PlatformSummary summary = current_platform_summary();
    fill_current_screens(summary);
    EXPECT_GE(summary.screen_count, 1);
    EXPECT_NE(summary.screen_resolution, "unknown");
    EXPECT_NE(summary.screen_resolution.find('x'), std::string::npos);
    EXPECT_NE(summary.os_version, "");
}

} // namespace install_report_test
} // namespace velmora::counter
