#pragma once
// What becomes of an error that leaves `main` while it brings the program up (a start-up step that nothing
// guards: the log's set-up, the Qt application, the settings, the process-wide objects, a side panel, a
// watcher...): the shutdown steps and the final counters line do not run, and the process ends with an error
// status instead of aborting through std::terminate. Once the crash reporter exists the error is reported
// through it as the main thread's; before, the log may not even be open, and its trace goes to the standard
// error, as an interpreter's would.
#include <functional>
#include <memory>
#include <ostream>

#include "counter/reports/crash_reports.h"

namespace velmora::app {

// The process's exit status when an error ended `main`.
inline constexpr int START_FAILURE_STATUS = 1;

class StartFailureGuard {
public:
    // `early_errors`: where an error goes while no reporter is known (the standard error).
    explicit StartFailureGuard(std::ostream& early_errors);

    // From now on an error is sent through `reporter` (on the failing thread, so that the report has left, or
    // its time-out has passed, before the status comes back).
    void report_through(std::shared_ptr<const counter::CrashReporter> reporter);

    // Runs `program` (the whole of `main`) and answers its exit status, or START_FAILURE_STATUS when an error
    // left it.
    int run(const std::function<int()>& program) const;

private:
    std::ostream& early_errors_;
    std::shared_ptr<const counter::CrashReporter> reporter_;
};

} // namespace velmora::app
