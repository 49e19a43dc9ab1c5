#include "counter/process/app_log.h"

#include <string>

#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "core/filesystem_steps.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "counter/process/rotating_file_sink.h"
#include "platform/folders.h"

namespace velmora::counter {

namespace {

constexpr const char* GUARD_MISSING_LINE =
    "[T06] log_guard INTROUVABLE — garde anti-PII et purge des logs INACTIVES (module absent du build)";

std::string purged_line(int deleted)
{
    return fmt::format("[T06] {} ancien(s) fichier(s) de log purgé(s) (PII pré-correctif)", deleted);
}

} // namespace

LogGuard default_log_guard()
{
    return LogGuard{
        .purge_legacy_logs = [](const std::filesystem::path& log_file) { return infra::purge_legacy_logs(log_file); },
        .install_pii_guard =
            [](const std::shared_ptr<spdlog::logger>& logger) {
                infra::install_pii_guard(*core::shared_log_sink(), {logger});
            },
    };
}

std::filesystem::path log_file_path(const std::filesystem::path& log_dir)
{
    return log_dir / core::path_from_utf8(LOG_FILE_NAME);
}

std::shared_ptr<spdlog::logger> setup_logging(const AppLogOptions& options)
{
    return setup_application_log(options).logger;
}

AppLog setup_application_log(const AppLogOptions& options)
{
    const auto log_dir = options.log_dir.empty() ? platform::data_dir() : options.log_dir;
    core::create_folders(log_dir);

    auto logger = core::logger(APP_LOGGER_NAME);
    logger->set_level(spdlog::level::debug);
    const auto shared = core::shared_log_sink();
    if (!shared->sinks().empty()) {
        return {logger, [] { return std::optional<std::string>(); }};
    }

    const auto log_file = log_file_path(log_dir);
    int purged = 0;
    if (options.guard && options.guard->purge_legacy_logs) {
        purged = options.guard->purge_legacy_logs(log_file).deleted;
    }

    spdlog::sink_ptr console = options.console ? options.console : std::make_shared<spdlog::sinks::stdout_sink_mt>();
    console->set_level(spdlog::level::info);
    console->set_pattern(LOG_PATTERN);
    shared->add_sink(console);

    auto file = std::make_shared<RotatingFileSink>(log_file, options.max_bytes, options.backup_count);
    file->set_level(spdlog::level::debug);
    file->set_pattern(LOG_PATTERN);
    shared->add_sink(file);

    if (options.guard) {
        if (options.guard->install_pii_guard) {
            options.guard->install_pii_guard(logger);
        }
        if (purged > 0) {
            logger->info(purged_line(purged));
        }
    } else {
        logger->error(GUARD_MISSING_LINE);
    }
    // The guard wraps the handlers: the file's own object is kept here.
    return {logger, [file] { return file->failure(); }};
}

void detach_log_handlers()
{
    const auto shared = core::shared_log_sink();
    shared->flush();
    shared->set_sinks({});
}

} // namespace velmora::counter
