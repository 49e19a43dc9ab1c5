#pragma once

// Access to the program's named loggers. The program's start-up attaches the real handlers (rotating file,
// standard output, redaction filter); until then, and in tests, a logger created here writes nowhere.

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace velmora::core {

// The logger of that name, created without handlers on first use. Never null.
std::shared_ptr<spdlog::logger> logger(const std::string& name);

} // namespace velmora::core
