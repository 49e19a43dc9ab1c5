#include "counter/reports/log_upload.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::counter {
namespace {

bool asks_for(const nlohmann::json& answer, const char* flag)
{
    return core::switch_value(core::member_or_null(answer, flag));
}

std::string upload_failure_text(const core::HttpResponse& response)
{
    std::string text(core::to_string(response.error));
    if (!response.error_text.empty()) {
        text += ": " + response.error_text;
    }
    return text;
}

} // namespace

std::filesystem::path updater_log_path(const std::filesystem::path& data_dir)
{
    return data_dir / "logs" / "updater.log";
}

std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t max_bytes)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return std::nullopt;
    }
    // The shared capped read: only a regular file, never more than its last `max_bytes` bytes, so a log that is a
    // link to a device or a pipe is refused instead of read without end.
    auto tail = core::read_file_last_bytes(path, max_bytes);
    if (!tail) {
        throw std::runtime_error("cannot read " + core::utf8_of_path(path));
    }
    return tail;
}

std::string missing_log_note(const std::filesystem::path& path)
{
    return "[Velmora] " + core::utf8_of_path(path) + " introuvable sur ce poste (composant jamais exécuté ?)";
}

core::HttpRequest log_upload_request(const std::string& url, const ReportStation& station, const std::string& app_key,
                                     const std::string& file_name, std::string content, double timeout_seconds)
{
    core::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.connect_timeout_seconds = timeout_seconds;
    request.read_timeout_seconds = timeout_seconds;
    const auto field = [](const char* name, std::string value) {
        return core::MultipartPart{.name = name, .value = std::move(value), .file_name = std::nullopt, .content_type = {}};
    };
    request.multipart = {
        field("num_pharma", station.num_pharma),
        field("app", app_key),
        field("num_comptoir", std::to_string(station.num_comptoir)),
        field("hostname", station.hostname),
        core::MultipartPart{
            .name = "file", .value = std::move(content), .file_name = file_name, .content_type = "text/plain"},
    };
    return request;
}

LogUploader::LogUploader(std::shared_ptr<const core::HttpClient> http, std::shared_ptr<const core::Clock> clock, LogUploaderOptions options)
    : http_(std::move(http))
    , clock_(std::move(clock))
    , options_(std::move(options))
    , log_(report_logger(options_.logger))
{
}

void LogUploader::upload_local_log() const
{
    upload_log_file(LOG_KEY_WP, options_.wp_log_file, WP_LOG_UPLOAD_NAME);
}

void LogUploader::upload_updater_log() const
{
    upload_log_file(LOG_KEY_UPDATER, options_.updater_log_file, UPDATER_LOG_UPLOAD_NAME);
}

void LogUploader::upload_log_file(
    const std::string& app_key, const std::filesystem::path& path, const std::string& file_name) const
{
    try {
        if (!last_upload_.admit(app_key, clock_->monotonic())) {
            return;
        }
        std::optional<std::string> content = read_log_tail(path, LOG_UPLOAD_TAIL_BYTES);
        if (!content) {
            content = missing_log_note(path);
        }
        if (!http_) {
            throw std::runtime_error("no HTTP client");
        }
        const ReportStation station = options_.station ? options_.station() : ReportStation{};
        const core::HttpResponse response = http_->send(log_upload_request(
            main_server_url(options_.base_url, DESKTOP_LOGS_UPLOAD_PATH), station, app_key, file_name,
            std::move(*content), options_.timeout_seconds));
        if (response.error != core::HttpErrorKind::None) {
            throw std::runtime_error(upload_failure_text(response));
        }
        log_->info("[LOGS] Log {} remonté (demande admin, HTTP {})", app_key, response.status);
    } catch (const std::exception& error) {
        log_->warn("[LOGS] Upload du log {} échoué: {}", app_key, core::capped_for_log(error.what()));
    } catch (...) {
        log_->warn("[LOGS] Upload du log {} échoué: {}", app_key, "unknown error");
    }
}

void LogUploader::upload_requested(const nlohmann::json& answer) const
{
    if (asks_for(answer, "upload_logs")) {
        upload_local_log();
    }
    if (asks_for(answer, "upload_logs_updater")) {
        upload_updater_log();
    }
}

} // namespace velmora::counter
