#pragma once

// Crash reports: every exception that no code of the program caught, on the main thread or on any other thread,
// is written to the application log and reported to the main server (POST "/chat/api/desktop-error-report/",
// 10 s), at most once per exception class every 1800 s on the monotonic clock. The class's time is recorded
// before the report leaves, so a report that never arrives still blocks its class for the window. Reporting is
// best effort: the failing thread is never held by the network, nothing is raised, a failed send is silent.
//
// The trace holds the failing thread's frames where it was caught (core::stack_frames): for an exception that
// ends the process, from the thread's start to the throw; for one a barrier or the event-loop guard caught,
// from the thread's start to that barrier.
//
// Message and trace pass the log guard's identity redaction before they leave the machine, then are cut: the
// class name to its first 128 characters, the message to its first 2000, the trace to its last 8000 (so the
// exception's own line, which ends it, is always kept), the thread name to its first 64.
//
// How exceptions reach the reporter:
// - every thread the program starts gets crash_thread_options() as its barrier options (core/threads.h);
// - the application object's notify override runs the base notify through run_on_main_thread();
// - install_terminate_handler() catches what still ends the process through std::terminate.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "core/threads.h"
#include "counter/reports/keyed_rate_limit.h"
#include "counter/reports/report_station.h"

namespace velmora::counter {

inline constexpr double ERROR_REPORT_WINDOW_S = 1800.0;
inline constexpr double ERROR_REPORT_TIMEOUT_S = 10.0;
inline constexpr std::size_t ERROR_CLASS_MAX_CHARS = 128;
inline constexpr std::size_t ERROR_MESSAGE_MAX_CHARS = 2000;
inline constexpr std::size_t ERROR_TRACE_MAX_CHARS = 8000;
inline constexpr std::size_t ERROR_THREAD_NAME_MAX_CHARS = 64;
inline constexpr const char* MAIN_THREAD_NAME = "MainThread";
inline constexpr const char* UNNAMED_THREAD_NAME = "?";
inline constexpr const char* REPORT_APP = "wp";

// One exception that escaped.
struct CrashDetails {
    // The exception's type as caught (qualified, demangled), "unknown" for a value that is no standard exception.
    std::string type_name{};
    std::string message{};
    // The frames known, one per line, then the exception's own line.
    std::string trace{};
    std::string thread_name{MAIN_THREAD_NAME};
};

// The class name reported and rate-limited: the type's name without its namespaces or enclosing classes
// ("std::runtime_error" gives "runtime_error"); "Exception" for an empty name.
std::string exception_class_name(std::string_view type_name);

// The trace text: each frame on its line, then "<type>: <message>".
std::string format_trace(const std::vector<std::string>& frames, std::string_view type_name, std::string_view message);

// The trace as the application log writes it: the exception's message passes the one cut of outside texts (it may
// quote a server's or a file's text), then the last ERROR_TRACE_MAX_CHARS characters are kept, as in the report.
std::string logged_trace(const CrashDetails& details);

// The exception being handled (inside a catch block, or std::current_exception() in a terminate handler) as
// type name and message; the trace holds the frames given.
CrashDetails details_of(const std::exception_ptr& error, std::string thread_name, const std::vector<std::string>& frames);

// Body: num_pharma, num_comptoir, app, version, error_class, message, traceback, thread_name, hostname; message
// and trace redacted, then every text cut to its bound.
nlohmann::ordered_json crash_report_body(const CrashDetails& details, const ReportStation& station);

struct CrashReporterOptions {
    std::string base_url{};
    ReportStationSource station{};
    // Empty: one detached thread "crash-report" per report.
    ReportJobRunner runner{};
    double timeout_seconds = ERROR_REPORT_TIMEOUT_S;
    // Empty: the application log.
    std::shared_ptr<spdlog::logger> logger{};
    // What runs after an exception of the main thread was reported (the handler that was there before);
    // empty: the trace is written to the standard error.
    std::function<void(const CrashDetails&)> previous_main_thread_handler{};
};

// Holds the per-class record of the last report. Thread-safe. The HTTP client is shared with the reports in
// flight.
class CrashReporter {
public:
    CrashReporter(std::shared_ptr<const core::HttpClient> http, std::shared_ptr<const core::Clock> clock, CrashReporterOptions options);

    // Logs "[CRASH] Exception non gérée (<thread>)" with the trace, and unless its class was reported less than
    // 1800 s ago, hands the report to the runner and returns at once. Never throws.
    void report_uncaught(const CrashDetails& details) const;

    // The same, sending on the calling thread (bounded by the time-out): for the end of the process, where a
    // thread of its own would die before it sent anything.
    void report_uncaught_now(const CrashDetails& details) const;

    // Runs an event-loop callback of the main thread. An exception that escapes it is reported under
    // "MainThread", then handed to the previous main-thread handler; the answer is then false.
    bool run_on_main_thread(const std::function<void()>& callback) const;

private:
    // Logs and records; true when the report is due.
    bool admit(const CrashDetails& details) const;
    std::function<void()> sending_job(const CrashDetails& details) const;

    std::shared_ptr<const core::HttpClient> http_;
    const std::shared_ptr<const core::Clock> clock_;
    const CrashReporterOptions options_;
    std::shared_ptr<spdlog::logger> log_;
    mutable KeyedRateLimit last_report_{ERROR_REPORT_WINDOW_S};
};

// Barrier options for every thread and loop of the program: the "[CRASH]" line of the barrier on `logger`
// (the application log when empty), then a report under the thread's name ("?" when it has none).
core::ThreadOptions crash_thread_options(
    const std::shared_ptr<const CrashReporter>& reporter, std::shared_ptr<spdlog::logger> logger = {});

// Makes `reporter` receive the exception that ends the process through std::terminate (sent at once, on the
// failing thread), before the terminate handler that was in place runs. The thread that calls this is the one
// reported as "MainThread". A second call replaces the reporter.
void install_terminate_handler(std::shared_ptr<const CrashReporter> reporter);

} // namespace velmora::counter
