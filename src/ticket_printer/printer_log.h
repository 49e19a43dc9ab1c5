#pragma once

// The logger of the ticket printing library.

#include <memory>

#include <spdlog/logger.h>

#include "core/log.h"

namespace velmora::ticket_printer {

inline std::shared_ptr<spdlog::logger> printer_log()
{
    return core::logger("velmora");
}

} // namespace velmora::ticket_printer
