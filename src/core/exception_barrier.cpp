#include "core/exception_barrier.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <string>
#include <system_error>
#include <typeinfo>

#include "core/log.h"
#include "core/system_failure.h"
#include "core/text_cap.h"

namespace velmora::core {
namespace {

constexpr std::string_view UNKNOWN_TYPE = "unknown";
constexpr std::string_view UNKNOWN_MESSAGE = "unknown exception";

struct CaughtException {
    std::string type_name{UNKNOWN_TYPE};
    std::string message{UNKNOWN_MESSAGE};
};

} // namespace

std::string demangled_type_name(const std::type_info* type)
{
    if (type == nullptr) {
        return std::string(UNKNOWN_TYPE);
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled) {
        return demangled.get();
    }
    return type->name();
}

namespace {

std::shared_ptr<spdlog::logger> logger_or_default(const std::shared_ptr<spdlog::logger>& log)
{
    return log ? log : logger("velmora");
}

// Logs and reports one caught exception. Nothing escapes: a failing reporter is logged and dropped.
void report(std::string_view name, const CaughtException& caught, const BarrierOptions& options) noexcept
{
    try {
        const auto log = logger_or_default(options.logger);
        log->error("[CRASH] exception in {}: {}", name, caught.message);
        if (!options.reporter) {
            return;
        }
        try {
            options.reporter(name, caught.type_name, caught.message);
        } catch (const std::exception&) {
            log->warn("exception reporter failed for {}: {}", name,
                      core::capped_for_log(exception_text(std::current_exception())));
        } catch (...) {
            log->warn("exception reporter failed for {}: {}", name, UNKNOWN_MESSAGE);
        }
    } catch (...) {
        // Logging itself failed (out of memory): there is nowhere left to say so.
    }
}

} // namespace

bool run_guarded(std::string_view name, const std::function<void()>& body, const BarrierOptions& options)
{
    CaughtException caught;
    try {
        body();
        return true;
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds through here and must go on, or the runtime aborts.
        throw;
    } catch (const std::exception& error) {
        try {
            // A system error of the standard library's own says the C runtime's words: its cause is said in the
            // program's.
            caught = {demangled_type_name(&typeid(error)), exception_text(std::current_exception())};
        } catch (...) {
            caught = {};
        }
    } catch (...) {
        try {
            caught.type_name = demangled_type_name(abi::__cxa_current_exception_type());
        } catch (...) {
            caught = {};
        }
    }
    report(name, caught, options);
    return false;
}

bool run_guarded(std::string_view name, const std::function<void()>& body,
                 const std::shared_ptr<spdlog::logger>& log)
{
    BarrierOptions options;
    options.logger = log;
    return run_guarded(name, body, options);
}

std::string exception_text(const std::exception_ptr& error, std::string_view unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        return system_error_text(failure);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return std::string(unknown);
    }
}

std::exception_ptr failure_of(const std::function<void()>& body)
{
    try {
        body();
        return nullptr;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
}

std::optional<std::string> failure_text_of(const std::function<void()>& body)
{
    const std::exception_ptr failure = failure_of(body);
    return failure ? std::optional(exception_text(failure)) : std::nullopt;
}

} // namespace velmora::core
