#pragma once

// The exception barrier: the one place where work that must never break the sale is run. Whatever the work
// throws (a standard exception or anything else) is caught, logged as a "[CRASH]" line and handed to an
// optional reporter, and the caller gets false instead of an exception.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include <spdlog/logger.h>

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

} // namespace velmora::core
