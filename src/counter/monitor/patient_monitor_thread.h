#pragma once

// The counter's heartbeat: a stoppable thread that runs one monitoring step (monitor_step.h), then waits
// PATIENT_MONITOR_INTERVAL seconds on its stop event, so steps never overlap and a slow step (OCR, the network
// listen of discovery, a slow eligibility server) only delays the next one. An exception escaping a step is
// logged at debug level and the next step runs as usual.
//
// stop() only sets the event and returns at once: a step in progress finishes, its discovery listen and its
// eligibility query cut short (both are handed the stop event), every other call of a step being held to its own
// time-out. The destructor stops the thread and joins it within `join_bound_seconds`; a step still running past
// that bound is let go: the thread shares its step and stop event with the object, and the services it calls own
// what they touch (the program's hooks hold its objects), so it goes on without holding the quit. Once its step is
// over, a thread let go keeps its share until the process ends instead of releasing it: the last share of the
// program's objects never goes on that thread, where their destruction would run under the end of the program.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/clock.h"
#include "core/threads.h"
#include "counter/monitor/monitor_step.h"

namespace velmora::counter {

inline constexpr double PATIENT_MONITOR_INTERVAL = 3.0;
// The longest the destructor waits for the step in progress once stopped (seconds).
inline constexpr double PATIENT_MONITOR_JOIN_BOUND = 5.0;
inline constexpr const char* PATIENT_MONITOR_THREAD_NAME = "patient-monitor";

struct PatientMonitorOptions {
    // The OCR bridge was loaded and window access is available (shown in the start line).
    bool has_ocr = true;
    bool has_win32gui = true;
    // What gives the window access when it is not Windows itself ("bureau simulé"): the start line then says
    // that instead of True, so the log never claims Windows' window access where a stand-in runs.
    std::string windows_stand_in{};
    // Seconds between the end of a step and the start of the next.
    double interval_seconds = PATIENT_MONITOR_INTERVAL;
    // The wall clock of the steps; the system's clock when null.
    std::shared_ptr<const core::Clock> clock{};
    // The longest the destructor waits for the thread to end once stopped (seconds).
    double join_bound_seconds = PATIENT_MONITOR_JOIN_BOUND;
};

class PatientMonitorThread {
public:
    PatientMonitorThread(MonitorServices services, MonitorModel model, PatientMonitorOptions options = {});
    ~PatientMonitorThread();
    PatientMonitorThread(const PatientMonitorThread&) = delete;
    PatientMonitorThread& operator=(const PatientMonitorThread&) = delete;

    // Starts the thread once; later calls do nothing.
    void start();
    // Sets the stop event; does not wait.
    void stop();
    bool running() const { return thread_.joinable(); }

    // One step with its exception barrier, as the loop runs it: what escapes the step is logged
    // "[PATIENT] Tick error: <error>" at debug level.
    void guarded_tick();

    MonitorStep& step() { return shared_->step; }

private:
    // What the thread shares with its owner, so that a thread let go at the destructor's bound keeps it.
    struct Shared {
        Shared(MonitorServices services, MonitorModel model, std::shared_ptr<const core::Clock> clock)
            : step(std::move(services), model, std::move(clock), stop)
        {
        }
        // Declared before the step, which watches it.
        core::Event stop;
        // Set by the thread as its loop ends.
        core::Event finished;
        MonitorStep step;

        // The thread, its loop over: false when it may end (its owner will join it); true when its owner let it go
        // first, and it must keep its share.
        bool let_go_before_end();
        // The owner, past its bound: true when the thread is let go; false when it has ended meanwhile (to join).
        bool let_go_unless_ended();

    private:
        std::mutex end_mutex_;
        bool ended_ = false;
        bool let_go_ = false;
    };

    static void run(Shared& shared, const PatientMonitorOptions& options);
    // The end of a thread let go, whose capture holds its share: logs "[PATIENT] Monitor laissé seul : ..." and
    // waits for the process to end.
    [[noreturn]] static void hold_until_process_end();
    static void guarded_tick(MonitorStep& step);

    const PatientMonitorOptions options_;
    const std::shared_ptr<Shared> shared_;
    // Declared last: joined (or let go) before the rest goes away.
    std::jthread thread_;
};

// What the start-up does to point the OCR bridge at the engine shipped with the program.
struct BundledOcrSetup {
    // The OCR bridge was loaded, and the error recorded when it was not.
    bool has_ocr = true;
    std::string ocr_import_error{};
    // The shipped engine: the shipped-files folder, "tesseract", "tesseract.exe".
    std::filesystem::path tesseract_cmd{};
    // The engine search of the workstation, asked when the shipped engine is missing: the engine found, or
    // nothing. Empty: no search.
    std::function<std::optional<std::filesystem::path>()> find_engine{};
    // Sets the bridge's engine command.
    std::function<void(const std::string& command)> set_engine_command{};
    // The current value of an environment variable (nothing when unset or empty), and its writer.
    std::function<std::optional<std::string>(const std::string& name)> get_environment{};
    std::function<void(const std::string& name, const std::string& value)> set_environment{};
};

// Points the OCR bridge at the shipped engine and sets "TESSDATA_PREFIX" to its "tessdata" folder unless the
// variable has a value, logging "[OCR] Tesseract bundlé : <path>". Without a shipped engine, points the bridge at
// the engine the search finds, logging "[OCR] Tesseract du poste : <path> (pas de copie livrée)"; only when none is
// found, or the bridge is missing, is it a warning that the OCR is off.
// Changes the process environment: call it before any thread is started. Never throws.
void setup_bundled_ocr(const BundledOcrSetup& setup);

} // namespace velmora::counter
