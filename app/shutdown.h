#pragma once
// What the program stops once its event loop has returned, in this order: the card identity service, the patient
// monitor, the F7 detector, the prescription-scan controller, the assistant controller, the scan-log thread, the
// scan log's folder watcher (stopped, then waited for), the operator watcher, the integration log's folder
// watcher (stopped, then waited for); then the final line of run counters. A missing component is skipped.
#include <functional>
#include <optional>
#include <string>

#include <spdlog/logger.h>

#include "platform/folder_watcher.h"

namespace velmora::app {

struct ShutdownSteps {
    std::function<void()> vitale{};
    std::function<void()> patient_monitor{};
    std::function<void()> f7_monitor{};
    std::function<void()> trevalix{};
    std::function<void()> ovela{};
    std::function<void()> le_thread{};
    platform::FolderWatcher* observer = nullptr;
    std::function<void()> op_watcher{};
    platform::FolderWatcher* op_observer = nullptr;
    // The run counters' text for "[STATS] Final: %s".
    std::function<std::string()> final_stats{};
};

// Runs the steps in order. Only the two folder watchers' stop and wait are guarded (their errors ignored); an
// error in any other step ends the shutdown there, without the final line, and its text is answered.
std::optional<std::string> run_shutdown(const ShutdownSteps& steps, spdlog::logger& log);

} // namespace velmora::app
