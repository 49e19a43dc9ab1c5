// The system's words for its error codes on a POSIX system: its codes are errno values, said in the program's own
// French words (the Windows form asks the system, platform/win32/win32_error_text.cpp).

#include "core/error_text.h"

namespace velmora::core {

std::string system_code_text(int code)
{
    return errno_text(code);
}

} // namespace velmora::core
