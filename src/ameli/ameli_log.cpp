#include "ameli/ameli_log.h"

#include "core/log.h"

namespace velmora::ameli {

std::shared_ptr<spdlog::logger> _journal()
{
    return core::logger("velmora.entretien");
}

} // namespace velmora::ameli
