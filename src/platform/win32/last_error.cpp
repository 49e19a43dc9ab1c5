#include "platform/win32/last_error.h"

#include <string>

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform::win32 {

std::string system_message(unsigned long code)
{
    wchar_t buffer[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.remove_suffix(1);
    }
    return narrow(message);
}

WinError error_of(std::string_view call, unsigned long code)
{
    return WinError(static_cast<int>(code), std::string(call) + " : " + system_message(code));
}

WinError last_error(std::string_view call)
{
    return error_of(call, GetLastError());
}

} // namespace velmora::platform::win32
