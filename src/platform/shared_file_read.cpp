// What both sides of the shared read have in common; each side opens and reads the file itself
// (posix_shared_file_read.cpp, win32/win32_shared_file_read.cpp).

#include "platform/shared_file_read.h"

namespace velmora::platform {

FileCallError::FileCallError(int code, std::string call, const std::string& message)
    : std::runtime_error("(" + std::to_string(code) + ", '" + call + "', '" + message + "')")
    , code_(code)
    , call_(std::move(call))
{
}

} // namespace velmora::platform
