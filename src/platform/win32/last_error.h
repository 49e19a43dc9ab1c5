#pragma once

// The WinError of a failed Windows call: its code and the system's message for it.

#include <string>
#include <string_view>

#include "platform/win_error.h"

namespace velmora::platform::win32 {

// The system's message for an error code, in UTF-8, without its line end.
std::string system_message(unsigned long code);

// `call` names the failed function; `code` is the error it left (GetLastError or the returned status).
WinError error_of(std::string_view call, unsigned long code);
// The same with GetLastError().
WinError last_error(std::string_view call);

} // namespace velmora::platform::win32
