#pragma once

// The updater's scheduled task: after each cycle the updater checks that its task still exists and, when it
// does not and the running program is the expected updater executable, creates it again from its own Task
// Scheduler definition (every 4 hours, as the local system account). An existing task is never touched.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "platform/command_runner.h"

namespace velmora::updater {

inline constexpr std::string_view TASK_PRESENT = "present";
inline constexpr std::string_view TASK_RECREATED = "recreated";
inline constexpr std::string_view TASK_SKIPPED = "skipped";
inline constexpr std::string_view TASK_FAILED = "failed";

inline constexpr double SCHTASKS_TIMEOUT_SECONDS = 30.0;

using LocalTime = std::chrono::local_time<std::chrono::microseconds>;

// The local date and time of the clock's wall reading.
LocalTime local_now(const core::Clock& clock);

// The full path of the running executable; else the absolute form of `argv0` when given and not empty.
std::string own_exe_path(const std::optional<std::string>& argv0 = std::nullopt);

// The task definition (Task Scheduler schema 1.2): starts 5 minutes after `now` (seconds kept, fraction
// dropped), runs `exe_path --app <app>` in the executable's folder every 4 hours.
std::string updater_task_xml(std::string_view app, const std::filesystem::path& exe_path, LocalTime now);

// `text` as UTF-16 little-endian with its byte-order mark, each line feed written CR LF.
std::string utf16le_with_crlf(std::string_view text);

struct TaskCheckOptions {
    // Empty: the system's runner.
    platform::CommandRunner runner{};
    // Empty: own_exe_path().
    std::optional<std::filesystem::path> exe_path{};
    // Folder of the temporary definition; empty: the updater's private temporary folder.
    std::optional<std::filesystem::path> tmp_dir{};
    // Clock of the definition's start; empty: the system clock.
    const core::Clock* clock = nullptr;
};

// "present", "recreated", "skipped" or "failed", each failure logged. Only finding the private temporary folder
// can throw.
std::string ensure_updater_task(std::string_view app, const TaskCheckOptions& options = {});

} // namespace velmora::updater
