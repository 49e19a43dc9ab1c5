#pragma once

// Log upload on request: support asks, through the main server's answers ("upload_logs" for the counter
// program's log, "upload_logs_updater" for the updater's), for the end of a log file. The last 262144 raw bytes
// of the file go to POST "/chat/api/upload-desktop-logs/" (multipart, 30 s); a missing file is replaced by a
// one-line note naming the path looked for. One upload per file per 900 s on the monotonic clock, recorded
// before the attempt, so a failed attempt blocks its file too. Nothing is retried and nothing is raised.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "counter/reports/keyed_rate_limit.h"
#include "counter/reports/report_station.h"

namespace velmora::counter {

inline constexpr std::size_t LOG_UPLOAD_TAIL_BYTES = 262144;
inline constexpr double LOG_UPLOAD_WINDOW_S = 900.0;
inline constexpr double LOG_UPLOAD_TIMEOUT_S = 30.0;
inline constexpr const char* LOG_KEY_WP = "wp";
inline constexpr const char* LOG_KEY_UPDATER = "updater";
inline constexpr const char* WP_LOG_UPLOAD_NAME = "velmora_wp_feedback.log";
inline constexpr const char* UPDATER_LOG_UPLOAD_NAME = "updater.log";

// UPDATER_LOG_FILE: "logs/updater.log" in the data folder.
std::filesystem::path updater_log_path(const std::filesystem::path& data_dir);

// The last `max_bytes` bytes of the file as they are at this moment (the whole file when smaller), or nothing
// when there is no such file. Throws std::runtime_error when the file exists but cannot be read or is not a
// regular file (a link to a device or a pipe is never read).
std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t max_bytes);

// "[Velmora] <path> introuvable sur ce poste (composant jamais exécuté ?)", without a line end.
std::string missing_log_note(const std::filesystem::path& path);

// The upload request: fields num_pharma, app, num_comptoir, hostname, then the part "file" (text/plain).
core::HttpRequest log_upload_request(const std::string& url, const ReportStation& station, const std::string& app_key,
                                     const std::string& file_name, std::string content, double timeout_seconds);

struct LogUploaderOptions {
    std::string base_url{};
    ReportStationSource station{};
    // LOG_FILE and UPDATER_LOG_FILE.
    std::filesystem::path wp_log_file{};
    std::filesystem::path updater_log_file{};
    double timeout_seconds = LOG_UPLOAD_TIMEOUT_S;
    // Empty: the application log.
    std::shared_ptr<spdlog::logger> logger{};
};

// Thread-safe; uploads of the two files may run in parallel.
class LogUploader {
public:
    LogUploader(std::shared_ptr<const core::HttpClient> http, std::shared_ptr<const core::Clock> clock, LogUploaderOptions options);

    // The counter program's log (key "wp") and the updater's log (key "updater"), on the calling thread.
    void upload_local_log() const;
    void upload_updater_log() const;
    // The common operation: `app_key` names the file in the request and in the rate limit, `path` is read,
    // `file_name` is sent.
    void upload_log_file(const std::string& app_key, const std::filesystem::path& path,
                         const std::string& file_name) const;

    // For an answer that may ask for logs (the settings poll, the installation report): the counter program's
    // log when "upload_logs" is true, then the updater's when "upload_logs_updater" is, one after the other on
    // the calling thread. Anything but an object asks for nothing.
    void upload_requested(const nlohmann::json& answer) const;

private:
    std::shared_ptr<const core::HttpClient> http_;
    const std::shared_ptr<const core::Clock> clock_;
    const LogUploaderOptions options_;
    std::shared_ptr<spdlog::logger> log_;
    mutable KeyedRateLimit last_upload_{LOG_UPLOAD_WINDOW_S};
};

} // namespace velmora::counter
