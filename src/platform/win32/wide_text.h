#pragma once

// UTF-8 text of the program and UTF-16 text of the Windows calls, through core's one conversion (core/utf8_path.h):
// never throwing, what is no well-formed text read as U+FFFD.

#include <string>
#include <string_view>

namespace velmora::platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

} // namespace velmora::platform::win32
