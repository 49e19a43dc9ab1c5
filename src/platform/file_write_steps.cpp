#include "platform/file_write_steps.h"

namespace velmora::platform {

core::AtomicWriteSteps file_write_steps()
{
    return core::system_write_steps();
}

} // namespace velmora::platform
