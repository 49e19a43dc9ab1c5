/*
 * Finds a logger in spdlog's registry or builds one over a process-wide sink and registers it, so
 * later calls share it.
 */
#include "core/log.h"

#include <spdlog/spdlog.h>

namespace velmora::core {

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_log_sink()
{
    static const auto sink = [] {
        auto created = std::make_shared<spdlog::sinks::dist_sink_mt>();
        created->set_level(spdlog::level::trace);
        return created;
    }();
    return sink;
}

std::shared_ptr<spdlog::logger> logger(const std::string& name)
{
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    auto created = std::make_shared<spdlog::logger>(name, shared_log_sink());
    // The sink lets even trace through, so this level decides: a trace call stops here, debug and
    // above reach the handlers.
    created->set_level(spdlog::level::debug);
    try {
        spdlog::register_logger(created);
    } catch (const spdlog::spdlog_ex&) {
        // Another thread registered it first.
        if (auto existing = spdlog::get(name)) {
            return existing;
        }
    }
    return created;
}

} // namespace velmora::core
