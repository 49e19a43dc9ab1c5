#pragma once

// Access to the program's named loggers. Every logger made here writes through one shared distributing sink,
// so the handlers the program attaches at start-up (rotating file, standard output, redaction filter) reach
// every module's logger, whenever that logger was created. Until handlers are attached, and in tests, the
// lines go nowhere.

#include <memory>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

namespace velmora::core {

// The logger of that name, created on first use over the shared sink. Never null.
std::shared_ptr<spdlog::logger> logger(const std::string& name);

// The sink every logger of `logger()` writes through; the program adds its handlers to it.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_log_sink();

} // namespace velmora::core
