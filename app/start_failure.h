#pragma once
// What becomes of an error that leaves `main` while it brings the program up (a start-up step that nothing
// guards: the product resolver, a side panel, a watcher...): it is reported through the crash reporter as the
// main thread's, the shutdown steps and the final counters line do not run, and the process ends with an error
// status instead of aborting through std::terminate.
#include <functional>

#include "counter/reports/crash_reports.h"

namespace velmora::app {

// The process's exit status when an error ended `main`.
inline constexpr int START_FAILURE_STATUS = 1;

// Runs `program` (the whole of `main`) and answers its exit status. An error that leaves it is logged and sent
// to `reporter` on this thread, so that the report has left (or its time-out has passed) before this returns
// START_FAILURE_STATUS.
int run_reporting_start_failure(const std::function<int()>& program, const counter::CrashReporter& reporter);

} // namespace velmora::app
