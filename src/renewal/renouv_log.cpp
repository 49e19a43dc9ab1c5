#include "renewal/renouv_log.h"

#include "core/log.h"

namespace velmora::renewal {

std::shared_ptr<spdlog::logger> renouv_log()
{
    return core::logger("renouvellement_comptoir");
}

} // namespace velmora::renewal
