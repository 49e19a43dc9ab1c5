#pragma once

// What the crash reports, the log uploads and the installation report share: the station values they send, the
// main-server paths they post to, the logger they write on and the way a report leaves the caller's thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace velmora::counter {

inline constexpr const char* DESKTOP_ERROR_PATH = "/chat/api/desktop-error-report/";
inline constexpr const char* DESKTOP_RUN_REPORT_PATH = "/chat/api/desktop-run-report/";
inline constexpr const char* DESKTOP_LOGS_UPLOAD_PATH = "/chat/api/upload-desktop-logs/";

// The station values a report carries, read when the report is made.
struct ReportStation {
    // NUM_PHARMA; empty while the workstation has no pharmacy identity.
    std::string num_pharma{};
    // NUM_COMPTOIR.
    long long num_comptoir = 0;
    // VELMORA_VERSION.
    std::string version{};
    // HOSTNAME.
    std::string hostname{};
};

// Reads the station values of this moment. Called on whichever thread makes the report; it must be thread-safe.
using ReportStationSource = std::function<ReportStation()>;

// Runs a report's sending somewhere else than on the caller's thread, on a thread named `thread_name`.
// Tests run the job inline.
using ReportJobRunner = std::function<void(const std::string& thread_name, std::function<void()> job)>;

// One detached thread per job, behind the exception barrier.
ReportJobRunner detached_job_runner();

// The base URL without its trailing "/", followed by `path`.
std::string main_server_url(std::string_view base_url, std::string_view path);

// The logger of the reports: the application log unless one is given.
std::shared_ptr<spdlog::logger> report_logger(const std::shared_ptr<spdlog::logger>& given);

} // namespace velmora::counter
