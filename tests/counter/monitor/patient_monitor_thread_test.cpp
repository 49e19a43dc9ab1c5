#include "counter/monitor/patient_monitor_thread.h"

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace patient_monitor_thread_test {

using velmora::testing::LogCapture;

class MonitorThreadTest : public ::testing::Test {
protected:
    MonitorModel model() { return MonitorModel{state, recall, visits, checkup}; }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    PatientStateHolder state;
    LastEligibilities recall{*clock};
    VisitMarks visits{*clock};
    CheckupSettings settings;
    CheckupGate checkup{*clock, settings};
    LogCapture log{APP_LOGGER_NAME};
};

TEST_F(MonitorThreadTest, AStepThatThrowsIsLoggedAndTheNextStepRuns)
{
    int steps = 0;
    MonitorServices services;
    services.find_billing_window = [&steps]() -> std::optional<platform::WindowHandle> {
        if (++steps == 1) {
            throw std::runtime_error("window list unreadable");
        }
        return std::nullopt;
    };
    PatientMonitorThread monitor(services, model(), {.clock = clock});
    monitor.guarded_tick();
    monitor.guarded_tick();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(log.messages(spdlog::level::debug),
              std::vector<std::string>{"[PATIENT] Tick error: window list unreadable"});
}

TEST_F(MonitorThreadTest, RunsStepsOnItsOwnThreadUntilStopped)
{
    core::Event stepped;
    std::string step_thread;
    MonitorServices services;
    services.find_billing_window = [&]() -> std::optional<platform::WindowHandle> {
        step_thread = core::current_thread_name();
        stepped.set();
        return std::nullopt;
    };
    {
        PatientMonitorThread monitor(services, model(), {.has_win32gui = false, .clock = clock});
        monitor.start();
        ASSERT_TRUE(stepped.wait(30.0));
        monitor.stop();
    }
    EXPECT_EQ(step_thread, PATIENT_MONITOR_THREAD_NAME);
    EXPECT_EQ(log.messages(spdlog::level::info).front(),
              "[PATIENT] Monitor started (interval=3.0s, ocr=True, win32gui=False)");
}

TEST_F(MonitorThreadTest, TheStartLineNamesTheWindowAccessThatRuns)
{
    struct Case {
        PatientMonitorOptions options;
        std::string line;
    };
    const Case cases[] = {
        {{.has_win32gui = true}, "[PATIENT] Monitor started (interval=3.0s, ocr=True, win32gui=True)"},
        {{.has_win32gui = true, .windows_stand_in = "bureau simulé"},
         "[PATIENT] Monitor started (interval=3.0s, ocr=True, win32gui=bureau simulé)"},
        {{.has_win32gui = false, .windows_stand_in = "bureau simulé"},
         "[PATIENT] Monitor started (interval=3.0s, ocr=True, win32gui=False)"},
    };
    for (const Case& c : cases) {
        const LogCapture start_lines(APP_LOGGER_NAME);
        core::Event stepped;
        MonitorServices services;
        services.find_billing_window = [&]() -> std::optional<platform::WindowHandle> {
            stepped.set();
            return std::nullopt;
        };
        PatientMonitorOptions options = c.options;
        options.clock = clock;
        {
            PatientMonitorThread monitor(services, model(), options);
            monitor.start();
            ASSERT_TRUE(stepped.wait(30.0));
            monitor.stop();
        }
        ASSERT_FALSE(start_lines.messages(spdlog::level::info).empty());
        EXPECT_EQ(start_lines.messages(spdlog::level::info).front(), c.line);
    }
}

TEST_F(MonitorThreadTest, StoppingCutsShortTheDiscoveryOfTheStepInProgress)
{
    core::Event discovering;
    bool stop_seen = false;
    MonitorServices services;
    services.ensure_server_discovered = [&](const core::Event& stop) {
        discovering.set();
        stop_seen = stop.wait(60.0);
        return false;
    };
    const auto started = std::chrono::steady_clock::now();
    {
        PatientMonitorThread monitor(services, model(), {.clock = clock});
        monitor.start();
        ASSERT_TRUE(discovering.wait(30.0));
        monitor.stop();
    }
    EXPECT_TRUE(stop_seen) << "the discovery is handed the monitor's own stop event";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// Sets its event when the last share of it goes, as the program's objects would be destroyed.
class FreedWitness {
public:
    explicit FreedWitness(std::shared_ptr<core::Event> freed) : freed_(std::move(freed)) {}
    ~FreedWitness() { freed_->set(); }
    FreedWitness(const FreedWitness&) = delete;
    FreedWitness& operator=(const FreedWitness&) = delete;

private:
    std::shared_ptr<core::Event> freed_;
};

TEST_F(MonitorThreadTest, TheDestructorWaitsItsBoundThenLetsGoAStepThatIgnoresTheStop)
{
    const auto entered = std::make_shared<core::Event>();
    const auto release = std::make_shared<core::Event>();
    const auto freed = std::make_shared<core::Event>();
    const auto start = std::chrono::steady_clock::now();
    {
        MonitorServices services;
        // A call that no stop reaches: it ends when the test says so.
        services.find_billing_window = [entered, release, witness = std::make_shared<FreedWitness>(freed)]()
            -> std::optional<platform::WindowHandle> {
            entered->set();
            release->wait();
            return std::nullopt;
        };
        PatientMonitorThread monitor(std::move(services), model(), {.clock = clock, .join_bound_seconds = 0.2});
        monitor.start();
        ASSERT_TRUE(entered->wait(30.0));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[PATIENT] Monitor toujours occupé 0.2 s après son arrêt — laissé finir seul"});
    EXPECT_FALSE(freed->is_set()) << "the step let go keeps what it calls";

    // Its step over, the thread let go keeps its share until the process ends: the program's objects, which its
    // hooks hold, are never destroyed there, under the end of the program.
    release->set();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !log.messages_starting(spdlog::level::info, "[PATIENT] Monitor laissé seul").empty(); }, 30000));
    EXPECT_FALSE(freed->is_set());
}

TEST(BundledOcr, PointsTheBridgeAtTheShippedEngineElseTheWorkstationsAndWarnsOnlyWithoutEither)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    const auto exe = root / "tesseract" / "tesseract.exe";
    std::filesystem::create_directories(exe.parent_path() / "tessdata");
    std::ofstream(exe) << "engine";

    struct Case {
        bool has_ocr;
        std::filesystem::path cmd;
        // What the workstation's engine search finds.
        std::optional<std::filesystem::path> found;
        std::optional<std::string> prefix_before;
        std::optional<std::string> command_set;
        std::optional<std::string> prefix_after;
        spdlog::level::level_enum level;
        std::string line;
    };
    const std::filesystem::path installed = "/usr/bin/tesseract";
    const std::vector<Case> cases = {
        {true, exe, installed, std::nullopt, exe.string(), (exe.parent_path() / "tessdata").string(),
         spdlog::level::info, "[OCR] Tesseract bundlé : " + exe.string()},
        {true, exe, std::nullopt, "/opt/tessdata", exe.string(), "/opt/tessdata", spdlog::level::info,
         "[OCR] Tesseract bundlé : " + exe.string()},
        {true, root / "absent.exe", installed, std::nullopt, installed.string(), std::nullopt, spdlog::level::info,
         "[OCR] Tesseract du poste : /usr/bin/tesseract (pas de copie livrée)"},
        {true, root / "absent.exe", std::nullopt, std::nullopt, std::nullopt, std::nullopt, spdlog::level::warn,
         "[OCR] Tesseract introuvable : " + (root / "absent.exe").string() + " — OCR désactivé"},
        {false, exe, installed, std::nullopt, std::nullopt, std::nullopt, spdlog::level::warn,
         "[OCR] Pont OCR non chargé (no module) — OCR désactivé"},
    };
    for (const Case& c : cases) {
        LogCapture log{APP_LOGGER_NAME};
        std::map<std::string, std::string> environment;
        if (c.prefix_before) {
            environment["TESSDATA_PREFIX"] = *c.prefix_before;
        }
        std::optional<std::string> command;
        setup_bundled_ocr({.has_ocr = c.has_ocr,
                           .ocr_import_error = "no module",
                           .tesseract_cmd = c.cmd,
                           .find_engine = [&c] { return c.found; },
                           .set_engine_command = [&command](const std::string& value) { command = value; },
                           .get_environment = [&environment](const std::string& name) -> std::optional<std::string> {
                               const auto found = environment.find(name);
                               return found == environment.end() ? std::nullopt
                                                                 : std::optional<std::string>(found->second);
                           },
                           .set_environment = [&environment](const std::string& name, const std::string& value) {
                               environment[name] = value;
                           }});
        EXPECT_EQ(command, c.command_set);
        const auto prefix = environment.find("TESSDATA_PREFIX");
        EXPECT_EQ(prefix == environment.end() ? std::nullopt : std::optional<std::string>(prefix->second),
                  c.prefix_after);
        EXPECT_EQ(log.messages(c.level), std::vector<std::string>{c.line});
        if (c.level != spdlog::level::warn) {
            EXPECT_TRUE(log.messages(spdlog::level::warn).empty()) << c.line;
        }
    }
}

} // namespace patient_monitor_thread_test
} // namespace velmora::counter
