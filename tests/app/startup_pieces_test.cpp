#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/counter_main.h"
#include "app/optional_features.h"
#include "app/print_wiring.h"
#include "app/program_objects.h"
#include "app/server_endpoints.h"
#include "app/start_failure.h"
#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "support/fake_main_reports.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace startup_pieces_test {

velmora::platform::EnvironmentLookup environment_of(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

TEST(OptionalFeatures, EachMissingFacilityTurnsOnlyItsFlagOff)
{
    const auto yes = [] { return true; };
    const auto throws = []() -> bool { throw std::runtime_error("DLL load failed"); };

    const auto all = velmora::app::probe_optional_features({yes, yes, yes, yes, yes});
    EXPECT_EQ(all, (velmora::app::OptionalFeatures{.has_watchdog = true, .has_ocr = true, .ocr_import_error = {},
                                                    .has_win32gui = true, .has_clipboard = true, .has_win32ui = true}));

    const auto none = velmora::app::probe_optional_features({throws, throws, throws, throws, throws});
    EXPECT_FALSE(none.has_watchdog || none.has_ocr || none.has_win32gui || none.has_clipboard || none.has_win32ui);
    EXPECT_EQ(none.ocr_import_error, "std::runtime_error: DLL load failed");

    const auto no_ocr = velmora::app::probe_optional_features({yes, throws, yes, yes, yes});
    EXPECT_TRUE(no_ocr.has_watchdog && no_ocr.has_win32gui && no_ocr.has_win32ui);
    EXPECT_FALSE(no_ocr.has_ocr);
}

TEST(Endpoints, EveryAddressIsTheBaseFollowedByItsPath)
{
    const auto endpoints = velmora::app::endpoints_from_environment(
        environment_of({{"VELMORA_BASE_API_URL", "https://main.example//"}, {"VELMORA_HDS_API_URL", ""}}));
    EXPECT_EQ(endpoints.base_api_url, "https://main.example");
    EXPECT_EQ(endpoints.hds_api_url, "https://hds.velmora.fr") << "an empty variable keeps the production server";
    EXPECT_EQ(endpoints.log_startup_api_url, "https://main.example/chat/api/log-startup/");
    EXPECT_EQ(endpoints.client_settings_api_url, "https://main.example/chat/api/client-settings/");
    EXPECT_EQ(endpoints.desktop_logs_upload_api_url, "https://main.example/chat/api/upload-desktop-logs/");
    EXPECT_EQ(endpoints.elig_server_lookup_url, "https://main.example/chat/api/eligibility-server/");
    EXPECT_EQ(endpoints.print_error_report_url, "https://main.example/chat/api/print-error-report/");
    EXPECT_EQ(endpoints.hds_accomp_log_url, "https://hds.velmora.fr/api/v1/accompagnements/log/");
}

TEST(Endpoints, AuthenticationThatCannotStartIsOneErrorLineAndTheStartGoesOn)
{
    velmora::testing::LogCapture capture("startup_pieces_test");
    EXPECT_TRUE(velmora::app::start_workstation_auth([] {}, *velmora::core::logger("startup_pieces_test")));
    EXPECT_TRUE(capture.messages(spdlog::level::err).empty());

    EXPECT_FALSE(velmora::app::start_workstation_auth([]() { throw std::runtime_error("secret store unavailable"); },
                                                      *velmora::core::logger("startup_pieces_test")));
    EXPECT_EQ(capture.messages(spdlog::level::err),
              std::vector<std::string>{"[T03] authentification du poste indisponible (secret store unavailable) "
                                       "\u2014 appels non authentifi\u00e9s (accept\u00e9 en phase warn)"});
}

TEST(Endpoints, TheAuthenticationFailureLineStaysOutOfTheLogFile)
{
    // Whatever reaches the shared sink reaches the log file.
    const auto file_side = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    velmora::core::shared_log_sink()->add_sink(file_side);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(velmora::app::start_workstation_auth([]() { throw std::runtime_error("no store"); },
                                                      *velmora::app::main_module_log()));
    const std::string standard_error = ::testing::internal::GetCapturedStderr();
    velmora::core::shared_log_sink()->remove_sink(file_side);

    for (const std::string& line : file_side->last_formatted()) {
        EXPECT_EQ(line.find("[T03]"), std::string::npos) << line;
    }
    EXPECT_EQ(standard_error, "[T03] authentification du poste indisponible (no store) \u2014 appels non "
                              "authentifi\u00e9s (accept\u00e9 en phase warn)\n");
}

TEST(Endpoints, TheStandardErrorLoggerRedactsAndCutsItsRecords)
{
    const auto log = velmora::app::main_module_log();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(velmora::app::start_workstation_auth(
        []() { throw std::runtime_error("store down\n[FORGED] nom=DUPONT"); }, *log));
    const std::string redacted = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(velmora::app::start_workstation_auth(
        []() { throw std::runtime_error(std::string(40000, 'x')); }, *log));
    const std::string cut = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(redacted.find("DUPONT"), std::string::npos) << redacted;
    EXPECT_NE(redacted.find("(store down\n  | [FORGED] nom=[PII]"), std::string::npos) << redacted;
    EXPECT_LT(cut.size(), 16384U + 64U);
    EXPECT_NE(cut.find(" octets)"), std::string::npos) << cut.substr(cut.size() - 60);
}

TEST(CalibrationGate, OnlyWhenPrintingIsOnUncalibratedAndPossible)
{
    EXPECT_TRUE(velmora::app::calibration_needed(true, false, true));
    EXPECT_FALSE(velmora::app::calibration_needed(false, false, true));
    EXPECT_FALSE(velmora::app::calibration_needed(true, true, true));
    EXPECT_FALSE(velmora::app::calibration_needed(true, false, false));
}

TEST(IntegrationLog, TheFirstDriveHoldingTheLogWins)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "startup_pieces_test_drives";
    std::filesystem::remove_all(root);
    for (const char* drive : {"D", "F"}) {
        std::filesystem::create_directories(root / drive / "WPHARMA");
        std::ofstream(root / drive / "WPHARMA" / "integration.log") << "x\n";
    }
    const auto resolve = [&root](std::string_view windows_path) -> std::optional<std::filesystem::path> {
        std::string rest(windows_path.substr(3));
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return root / std::string(1, windows_path[0]) / rest;
    };
    const auto found = velmora::app::find_integration_log(resolve);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windows_path, "D:\\WPHARMA\\integration.log");
    EXPECT_EQ(velmora::app::windows_folder_of(found->windows_path), "D:\\WPHARMA");

    std::filesystem::remove_all(root);
    EXPECT_FALSE(velmora::app::find_integration_log(resolve));
}

TEST(DiscoveryPort, TheEnvironmentMayChooseAnotherPort)
{
    EXPECT_EQ(velmora::app::discovery_port(environment_of({})), 47532);
    EXPECT_EQ(velmora::app::discovery_port(environment_of({{"VELMORA_DISCOVERY_PORT", "0"}})), 0);
    EXPECT_EQ(velmora::app::discovery_port(environment_of({{"VELMORA_DISCOVERY_PORT", "http"}})), 47532);
}

TEST(StartFailure, AnErrorLeavingMainEndsItWithTheErrorStatusReportedOnceTheReporterExistsElseOnStandardError)
{
    velmora::testing::FakeServer server;
    velmora::testing::install_main_reports_routes(server);
    const auto reporter = std::make_shared<const velmora::counter::CrashReporter>(
        std::make_shared<velmora::core::HttpClient>(), std::make_shared<velmora::core::ManualClock>(),
        velmora::counter::CrashReporterOptions{
            .base_url = server.base_url(),
            .station = [] { return velmora::counter::ReportStation{.num_pharma = "12345", .num_comptoir = 2}; },
            // A runner that never runs: the report must not wait for one of its threads.
            .runner = [](const std::string&, std::function<void()>) {},
        });
    struct Case {
        const char* what;
        // Whether the crash reporter exists when the error comes.
        bool reporter_known;
        std::function<int()> program;
        int status;
        std::size_t reports;
        std::vector<std::string> early_lines;
    };
    const auto failing = [](const char* message) {
        return [message]() -> int { throw std::runtime_error(message); };
    };
    const std::vector<Case> cases = {
        {"a run that ends", true, [] { return 3; }, 3, 0, {}},
        {"a start-up step that throws", true, failing("side panel could not start"),
         velmora::app::START_FAILURE_STATUS, 1, {}},
        {"a log that cannot open, before any reporter", false, failing("Failed opening file velmora_wp_feedback.log"),
         velmora::app::START_FAILURE_STATUS, 0,
         {"[CRASH] Exception non g\u00e9r\u00e9e (MainThread)",
          "std::runtime_error: Failed opening file velmora_wp_feedback.log"}},
        {"an early error naming a patient", false, failing("nom=DUPONT prenom=JEAN"),
         velmora::app::START_FAILURE_STATUS, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.clear_requests();
        std::ostringstream early;
        velmora::app::StartFailureGuard guard(early);
        if (c.reporter_known) {
            guard.report_through(reporter);
        }
        EXPECT_EQ(guard.run(c.program), c.status);
        const auto sent = velmora::testing::posts_to(server, velmora::testing::DESKTOP_ERROR_ROUTE);
        ASSERT_EQ(sent.size(), c.reports);
        if (c.reports > 0) {
            const auto body = *sent[0].json();
            EXPECT_EQ(body.at("error_class"), "runtime_error");
            EXPECT_EQ(body.at("message"), "side panel could not start");
            EXPECT_EQ(body.at("thread_name"), "MainThread");
        }
        EXPECT_EQ(early.str().empty(), c.reporter_known || c.status != velmora::app::START_FAILURE_STATUS);
        for (const std::string& line : c.early_lines) {
            EXPECT_NE(early.str().find(line), std::string::npos) << early.str();
        }
        EXPECT_EQ(early.str().find("DUPONT"), std::string::npos) << early.str();
    }
}

} // namespace startup_pieces_test
