#pragma once

// The exception barriers: the places where work that must never break the sale is run. Whatever the work
// throws (a standard exception or anything else) is caught and logged, and the caller gets false instead of an
// exception. run_guarded logs a "[CRASH]" line and hands the exception to an optional reporter; run_fail_open
// logs the caller's own line at the caller's level, for work whose failure is worth a log line and no more.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <spdlog/logger.h>

#include "core/text_cap.h"

namespace velmora::core {

// Receives each caught exception: the name of the guarded work (usually its thread's name), the exception's
// type name (demangled, or "unknown") and its message. The program uses it to report crashes to its server.
using ExceptionReporter =
    std::function<void(std::string_view thread_name, std::string_view type_name, std::string_view message)>;

struct BarrierOptions {
    // Where the "[CRASH]" line goes; the "velmora" logger when empty.
    std::shared_ptr<spdlog::logger> logger{};
    // Called after the line is logged; may be empty. An exception thrown by the reporter is caught too.
    ExceptionReporter reporter{};
};

// Runs body. Returns true when it returned normally; when it threw, logs
// "[CRASH] exception in <name>: <what>" at error level, calls the reporter and returns false.
// An empty body counts as a failure (std::bad_function_call). Nothing the body throws gets past; only a
// thread cancellation's forced unwind is let through, as the runtime requires.
bool run_guarded(std::string_view name, const std::function<void()>& body, const BarrierOptions& options);

// The same, logging on log (or the "velmora" logger when empty), without a reporter.
bool run_guarded(std::string_view name, const std::function<void()>& body,
                 const std::shared_ptr<spdlog::logger>& log = {});

// The readable (demangled) name of a type, "unknown" for none.
std::string demangled_type_name(const std::type_info* type);

// The text of a caught exception: a system error's as system_error_text says it (core/system_failure.h), what()
// of another standard exception, `unknown` for anything else.
std::string exception_text(const std::exception_ptr& error, std::string_view unknown = "unknown error");

// Runs body: nothing (a null pointer) when it returned normally, else what it threw. Nothing the body throws gets
// past but a thread cancellation's forced unwind.
std::exception_ptr failure_of(const std::function<void()>& body);

// Runs body: nothing when it returned normally, else the text of what it threw (exception_text). Nothing the
// body throws gets past but a thread cancellation's forced unwind.
std::optional<std::string> failure_text_of(const std::function<void()>& body);

// Runs body. Returns true when it returned normally; when it threw, logs on `log` at `level` the line `format`
// with `args` followed by the exception's text (exception_text) as its last argument, cut for a log line
// (capped_for_log: an exception may carry a server's or a file's text), and returns false:
//   run_fail_open(log, spdlog::level::debug, [&] { promote(cip); }, "[OPIOID] promotion error for {}: {}", cip);
// `log` must not be empty.
template <class... Args>
bool run_fail_open(const std::shared_ptr<spdlog::logger>& log, spdlog::level::level_enum level,
                   const std::function<void()>& body, fmt::format_string<Args..., const std::string&> format,
                   Args&&... args)
{
    const std::optional<std::string> failure = failure_text_of(body);
    if (!failure) {
        return true;
    }
    log->log(level, fmt::runtime(fmt::string_view(format)), std::forward<Args>(args)..., capped_for_log(*failure));
    return false;
}

} // namespace velmora::core
