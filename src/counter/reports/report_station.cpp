#include "counter/reports/report_station.h"

#include <utility>

#include "core/threads.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

ReportJobRunner detached_job_runner()
{
    return [](const std::string& thread_name, std::function<void()> job) {
        core::run_detached(thread_name, std::move(job));
    };
}

std::string main_server_url(std::string_view base_url, std::string_view path)
{
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.remove_suffix(1);
    }
    return std::string(base_url) + std::string(path);
}

std::shared_ptr<spdlog::logger> report_logger(const std::shared_ptr<spdlog::logger>& given)
{
    return given ? given : app_log();
}

} // namespace velmora::counter
