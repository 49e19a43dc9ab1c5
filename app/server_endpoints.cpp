#include "app/server_endpoints.h"

#include <spdlog/sinks/stdout_sinks.h>

#include "core/exception_barrier.h"
#include "infra/log_guard.h"

namespace velmora::app {

namespace {

std::string base_from(const platform::EnvironmentLookup& environment, const char* name, std::string_view fallback)
{
    if (environment) {
        if (const auto value = environment(name); value && !value->empty()) {
            return *value;
        }
    }
    return std::string(fallback);
}

} // namespace

counter::Endpoints endpoints_from_environment(const platform::EnvironmentLookup& environment)
{
    return counter::make_endpoints(base_from(environment, counter::BASE_API_URL_ENV, counter::BASE_API_URL_DEFAULT),
                                   base_from(environment, counter::HDS_API_URL_ENV, counter::HDS_API_URL_DEFAULT));
}

std::shared_ptr<spdlog::logger> main_module_log()
{
    // Behind the same redaction and record cut as every handler of the log.
    auto log = std::make_shared<spdlog::logger>(
        "velmora_wp", infra::make_redacting_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>()));
    log->set_pattern("%v");
    log->set_level(spdlog::level::warn);
    return log;
}

bool start_workstation_auth(const std::function<void()>& start, spdlog::logger& log)
{
    try {
        start();
        return true;
    } catch (...) {
        log.error(fmt::runtime(AUTH_UNAVAILABLE_LINE), core::exception_text(std::current_exception()));
        return false;
    }
}

} // namespace velmora::app
