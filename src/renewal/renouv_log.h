#pragma once

// The renewal service's own logger "renouvellement_comptoir". Its lines begin with "[RENOUV]" and carry
// outcomes, error keys and failure kinds only: never a patient's identity, phone, fingerprint, scanned code,
// comment, URL, key or path.

#include <memory>

#include <spdlog/logger.h>

namespace velmora::renewal {

std::shared_ptr<spdlog::logger> renouv_log();

} // namespace velmora::renewal
