#include "app/start_failure.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/log_record.h"
#include "core/stack_trace.h"

namespace velmora::app {

StartFailureGuard::StartFailureGuard(std::ostream& early_errors)
    : early_errors_(early_errors)
{
}

void StartFailureGuard::report_through(std::shared_ptr<const counter::CrashReporter> reporter)
{
    reporter_ = std::move(reporter);
}

int StartFailureGuard::run(const std::function<int()>& program) const
{
    try {
        return program();
    } catch (...) {
        std::vector<std::string> frames = core::stack_frames();
        if (frames.empty()) {
            frames.emplace_back("  at start-up");
        }
        const counter::CrashDetails details
            = counter::details_of(std::current_exception(), counter::MAIN_THREAD_NAME, frames);
        if (reporter_) {
            reporter_->report_uncaught_now(details);
        } else {
            try {
                // The log guard's redaction and cut, as the log and the report would have applied them.
                early_errors_ << "[CRASH] Exception non g\u00e9r\u00e9e (" << details.thread_name << ")\n"
                              << core::guarded_record(details.trace) << std::endl;
            } catch (...) {
                // Nowhere left to say it: the status still tells.
            }
        }
        return START_FAILURE_STATUS;
    }
}

} // namespace velmora::app
