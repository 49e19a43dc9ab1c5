#pragma once

// The logger every message of the official-form engine goes through: the interview logger
// "velmora.entretien". Messages begin with "[AMELI]" and carry no patient name, number or file name.

#include <memory>

#include <spdlog/logger.h>

namespace velmora::ameli {

std::shared_ptr<spdlog::logger> _journal();

} // namespace velmora::ameli
