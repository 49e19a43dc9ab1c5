#include "platform/win32/wide_text.h"

#include "core/utf8_path.h"

namespace velmora::platform::win32 {

// Core's one conversion, so that a path and a Windows call read the same bytes alike (each byte that begins no
// UTF-8 character, and each surrogate without its pair, as U+FFFD).
std::wstring widen(std::string_view utf8)
{
    const std::u16string wide = core::utf16_from_utf8(utf8);
    return {wide.begin(), wide.end()};
}

std::string narrow(std::wstring_view utf16)
{
    return core::utf8_from_utf16(std::u16string(utf16.begin(), utf16.end()));
}

} // namespace velmora::platform::win32
