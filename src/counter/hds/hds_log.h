#pragma once

// The logger of the health-data client: every "[HDS]" line goes through it.

#include <memory>

#include <spdlog/logger.h>

#include "core/log.h"

namespace velmora::counter {

inline constexpr const char* HDS_LOGGER = "velmora";

inline std::shared_ptr<spdlog::logger> hds_log()
{
    return core::logger(HDS_LOGGER);
}

} // namespace velmora::counter
