/*
 * Turns an exception that nothing caught into an error line in the log and a JSON post to the main
 * server. Crashes come in from callbacks run by run_on_main_thread, from threads started with
 * crash_thread_options and from the terminate handler, each as a CrashDetails. CrashReporter logs
 * it, asks last_report_ whether to send, and builds a job holding its own copies of what the
 * request needs. That job goes to a runner, or runs in place when the process is about to end.
 * Failures of logging and sending are swallowed, so they do not replace the crash being reported.
 */
#include "counter/reports/crash_reports.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <iostream>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <utility>

#include "core/exception_barrier.h"
#include "core/json_text.h"
#include "core/log_record.h"
#include "core/stack_trace.h"
#include "core/text_cap.h"
#include "counter/reports/report_text.h"
#include "infra/log_guard.h"

namespace velmora::counter {
namespace {

constexpr const char* CRASH_REPORT_THREAD = "crash-report";

// The process-wide place the terminate handler reads: std::set_terminate takes a plain function.
struct TerminateSlot {
    // Guards the three members below; the handler may run on a thread other than the installing
    // one.
    std::mutex mutex;
    std::shared_ptr<const CrashReporter> reporter;
    // The handler that was in place before ours, run after the report. It must not be
    // report_then_terminate itself, which would then call itself without end.
    std::terminate_handler previous = nullptr;
    std::thread::id main_thread;
};

TerminateSlot& terminate_slot()
{
    // Built on first use, which the language makes thread-safe, so the order of static
    // initialisation does not matter.
    static TerminateSlot slot;
    return slot;
}

[[noreturn]] void report_then_terminate() noexcept;

std::string crash_thread_label(std::string_view name)
{
    return name.empty() ? std::string(UNNAMED_THREAD_NAME) : std::string(name);
}

// The calling thread's frames, or the one line saying where we are when the stack cannot be read.
std::vector<std::string> frames_or(std::vector<std::string> frames, std::string where)
{
    if (frames.empty()) {
        frames.push_back(std::move(where));
    }
    return frames;
}

} // namespace

std::string exception_class_name(std::string_view type_name)
{
    // The last name at the outermost level: "a::b<c::d>" gives "b<c::d>".
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < type_name.size(); ++i) {
        const char c = type_name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if ((c == '>' || c == ')') && depth > 0) {
            // The depth test keeps a closing sign with no opening one from taking the depth below
            // zero, after which no "::" would count as outermost.
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < type_name.size() && type_name[i + 1] == ':') {
            // In "a::b<c::d>" the first "::" is at index 1 and sets start to 3; the second lies at
            // depth 1 and is passed over, which leaves "b<c::d>".
            start = i + 2;
            ++i;
        }
    }
    const std::string_view name = type_name.substr(std::min(start, type_name.size()));
    // An empty text, or one ending in "::", leaves no name.
    return name.empty() ? std::string("Exception") : std::string(name);
}

// One line for each frame, then "type: message" with no line end. The message must stay last:
// logged_trace finds it there to shorten it.
std::string format_trace(const std::vector<std::string>& frames, std::string_view type_name, std::string_view message)
{
    std::string trace;
    for (const std::string& frame : frames) {
        trace += frame;
        trace += '\n';
    }
    trace += type_name;
    trace += ": ";
    trace += message;
    return trace;
}

CrashDetails details_of(const std::exception_ptr& error, std::string thread_name, const std::vector<std::string>& frames)
{
    CrashDetails details{.type_name = "unknown", .message = "unknown exception", .thread_name = std::move(thread_name)};
    if (error) {
        try {
            // An exception_ptr cannot be looked into directly; throwing it again is how its type
            // and text are reached.
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            // typeid on a reference to a polymorphic class gives the type really thrown, not
            // std::exception.
            details.type_name = core::demangled_type_name(&typeid(caught));
            details.message = caught.what();
        } catch (...) {
            // Something thrown that is no std::exception, such as an int, gets its type named but
            // keeps the message "unknown exception".
            details.type_name = core::demangled_type_name(abi::__cxa_current_exception_type());
        }
    }
    details.trace = format_trace(frames, details.type_name, details.message);
    return details;
}

// Caps the message inside the trace, then cuts the whole from the front, so that a long stack
// loses its outer frames before the type and message.
std::string logged_trace(const CrashDetails& details)
{
    std::string_view frames = details.trace;
    // A trace that does not end with the message was not built by format_trace from these details,
    // so it is only cut.
    if (!frames.ends_with(details.message)) {
        return last_characters(details.trace, ERROR_TRACE_MAX_CHARS);
    }
    frames.remove_suffix(details.message.size());
    return last_characters(std::string(frames) + core::capped_for_log(details.message), ERROR_TRACE_MAX_CHARS);
}

nlohmann::ordered_json crash_report_body(const CrashDetails& details, const ReportStation& station)
{
    nlohmann::ordered_json body;
    body["num_pharma"] = station.num_pharma;
    body["num_comptoir"] = station.num_comptoir;
    body["app"] = REPORT_APP;
    body["version"] = station.version;
    body["error_class"] = first_characters(exception_class_name(details.type_name), ERROR_CLASS_MAX_CHARS);
    // Redacted before the cut: a cut could otherwise part an identity key from its value.
    body["message"] = first_characters(infra::redact(details.message), ERROR_MESSAGE_MAX_CHARS);
    // The trace keeps its end, where the type and message stand; the message above keeps its
    // start.
    body["traceback"] = last_characters(infra::redact(details.trace), ERROR_TRACE_MAX_CHARS);
    body["thread_name"] = first_characters(details.thread_name, ERROR_THREAD_NAME_MAX_CHARS);
    body["hostname"] = station.hostname;
    return body;
}

// log_ is made from options_, not from the parameter, which has been moved from by then. Members
// are initialised in the order of their declaration, so options_ has to be declared before log_.
CrashReporter::CrashReporter(
    std::shared_ptr<const core::HttpClient> http, std::shared_ptr<const core::Clock> clock, CrashReporterOptions options)
    : http_(std::move(http))
    , clock_(std::move(clock))
    , options_(std::move(options))
    , log_(report_logger(options_.logger))
{
}

// The log line comes before the question whether to send, so a crash whose report is held back is
// still logged.
bool CrashReporter::admit(const CrashDetails& details) const
{
    try {
        log_->error("[CRASH] Exception non gérée ({})\n{}", details.thread_name, logged_trace(details));
    } catch (...) {
        // A log that cannot be written must not stop the report.
    }
    try {
        // Keyed by the short class name: "a::Error" and "b::Error" count as the same class. The
        // monotonic clock is not moved by a change of the system time.
        return last_report_.admit(exception_class_name(details.type_name), clock_->monotonic());
    } catch (...) {
        return false;
    }
}

std::function<void()> CrashReporter::sending_job(const CrashDetails& details) const
{
    // The station's values are read now, on the failing thread, not when the job runs. If that
    // throws, the callers catch it and the report is dropped.
    ReportStation station;
    if (options_.station) {
        station = options_.station();
    }
    // Captures copies and not `this`, so the job may outlive both the reporter and the caller's
    // details.
    return [http = http_, url = main_server_url(options_.base_url, DESKTOP_ERROR_PATH), details, station,
               timeout = options_.timeout_seconds] {
        try {
            if (!http) {
                return;
            }
            const std::string body = core::dump_json(crash_report_body(details, station));
            static_cast<void>(http->send(
                core::json_text_post(url, body, {.connect_seconds = timeout, .read_seconds = timeout})));
        } catch (...) {
            // Best effort: the error line already went to the log.
        }
    };
}

void CrashReporter::report_uncaught(const CrashDetails& details) const
{
    if (!admit(details)) {
        return;
    }
    try {
        std::function<void()> job = sending_job(details);
        if (options_.runner) {
            options_.runner(CRASH_REPORT_THREAD, std::move(job));
        } else {
            detached_job_runner()(CRASH_REPORT_THREAD, std::move(job));
        }
    } catch (...) {
        // No thread, no station values: the report is lost, the failing thread goes on.
    }
}

// Sends on the calling thread: a detached one would be cut off when the process ends. The caller
// therefore waits for the request, with timeout_seconds applied to connecting and to reading.
void CrashReporter::report_uncaught_now(const CrashDetails& details) const
{
    if (!admit(details)) {
        return;
    }
    try {
        sending_job(details)();
    } catch (...) {
        // As above.
    }
}

bool CrashReporter::run_on_main_thread(const std::function<void()>& callback) const
{
    try {
        callback();
        return true;
    } catch (abi::__forced_unwind&) {
        // The C library unwinds a cancelled or exiting thread with this type. It has to be thrown
        // on, and caught before the general handler, because swallowing it makes the runtime end
        // the process.
        throw;
    } catch (...) {
        try {
            const CrashDetails details = details_of(std::current_exception(), MAIN_THREAD_NAME,
                                                    frames_or(core::stack_frames(), "  in the event loop"));
            report_uncaught(details);
            // Reached for held-back reports as well, since report_uncaught does not say whether it
            // sent anything.
            if (options_.previous_main_thread_handler) {
                options_.previous_main_thread_handler(details);
            } else {
                std::cerr << core::guarded_record(details.trace) << std::endl;
            }
        } catch (...) {
            // Nothing of the report reaches the event loop.
        }
        return false;
    }
}

core::ThreadOptions crash_thread_options(
    const std::shared_ptr<const CrashReporter>& reporter, std::shared_ptr<spdlog::logger> logger)
{
    core::ThreadOptions options;
    options.logger = report_logger(logger);
    // The lambda shares ownership of the reporter, which thus lives as long as these options or a
    // copy of them.
    options.reporter = [reporter](std::string_view name, std::string_view type_name, std::string_view message) {
        if (!reporter) {
            return;
        }
        const std::string thread_name = crash_thread_label(name);
        // The views are copied into strings because the sending job may run after this call has
        // returned.
        CrashDetails details{
            .type_name = std::string(type_name),
            .message = std::string(message),
            .trace = format_trace(frames_or(core::stack_frames(), "  in thread " + thread_name),
                                  type_name, message),
            .thread_name = thread_name,
        };
        reporter->report_uncaught(details);
    };
    return options;
}

namespace {

[[noreturn]] void report_then_terminate() noexcept
{
    static std::atomic<bool> entered{false};
    std::terminate_handler previous = nullptr;
    // One thread reports. A second one failing meanwhile, or a failure inside the report that
    // terminates again, goes straight to the previous handler.
    if (!entered.exchange(true)) {
        try {
            std::shared_ptr<const CrashReporter> reporter;
            std::thread::id main_thread;
            {
                // The lock is released before the report is sent: a handler entered again takes
                // the same mutex in the else branch and would otherwise wait for the request, or
                // for itself.
                TerminateSlot& slot = terminate_slot();
                const std::lock_guard lock(slot.mutex);
                reporter = slot.reporter;
                previous = slot.previous;
                main_thread = slot.main_thread;
            }
            // Null when std::terminate was called with no exception in flight, as when a joinable
            // std::thread is destroyed; nothing is reported then.
            const std::exception_ptr error = std::current_exception();
            if (reporter && error) {
                std::string name = core::current_thread_name();
                if (name.empty()) {
                    name = std::this_thread::get_id() == main_thread ? MAIN_THREAD_NAME : UNNAMED_THREAD_NAME;
                }
                // Nothing has unwound yet: the frames run from the thread's start to the throw.
                reporter->report_uncaught_now(details_of(error, name, frames_or(core::stack_frames(), "  std::terminate")));
            }
        } catch (...) {
            // The process ends anyway.
        }
    } else {
        const std::lock_guard lock(terminate_slot().mutex);
        previous = terminate_slot().previous;
    }
    if (previous != nullptr) {
        previous();
    }
    // Reached when there is no previous handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

} // namespace

void install_terminate_handler(std::shared_ptr<const CrashReporter> reporter)
{
    TerminateSlot& slot = terminate_slot();
    const std::lock_guard lock(slot.mutex);
    slot.reporter = std::move(reporter);
    // The calling thread is taken for the main one, so this must be called from there for the
    // reports to name it rightly.
    slot.main_thread = std::this_thread::get_id();
    // Exchanged under the lock: a crash on another thread right after it waits for the mutex and
    // then finds `previous` filled in.
    const std::terminate_handler replaced = std::set_terminate(&report_then_terminate);
    // On a second call our own handler comes back; the earlier one is kept, and only the reporter
    // and the main thread are replaced.
    if (replaced != &report_then_terminate) {
        slot.previous = replaced;
    }
}

} // namespace velmora::counter
