#include "app/start_failure.h"

#include <exception>
#include <string>
#include <vector>

#include "core/stack_trace.h"

namespace velmora::app {

int run_reporting_start_failure(const std::function<int()>& program, const counter::CrashReporter& reporter)
{
    try {
        return program();
    } catch (...) {
        std::vector<std::string> frames = core::stack_frames();
        if (frames.empty()) {
            frames.emplace_back("  at start-up");
        }
        reporter.report_uncaught_now(
            counter::details_of(std::current_exception(), counter::MAIN_THREAD_NAME, frames));
        return START_FAILURE_STATUS;
    }
}

} // namespace velmora::app
