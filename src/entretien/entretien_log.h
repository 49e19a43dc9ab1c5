#pragma once

// The interview feature's logger, "velmora.entretien". Its lines carry no patient name, birth date, number,
// file name or path.

#include <memory>

#include <spdlog/logger.h>

namespace velmora::entretien {

std::shared_ptr<spdlog::logger> log();

} // namespace velmora::entretien
