#include "entretien/entretien_log.h"

#include "core/log.h"

namespace velmora::entretien {

std::shared_ptr<spdlog::logger> log()
{
    return core::logger("velmora.entretien");
}

} // namespace velmora::entretien
