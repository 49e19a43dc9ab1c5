#pragma once

// The one conversion between the program's UTF-8 text and a file-system path, and between UTF-8 and UTF-16 text
// (the Windows side's wide calls convert through here too). A path made from a narrow string reads its bytes in the
// system's narrow encoding, which on Windows is the ANSI code page, not UTF-8: a folder named with "é" would become
// another name. Text that names a file goes through here, both ways.
//
// Neither way throws, whatever the bytes: a file name another program wrote, an environment value or a command
// line may hold what is no well-formed text, bytes that begin no UTF-8 character, or a UTF-16 surrogate without
// its pair (legal in an NTFS name). Each such byte, and each such unit, becomes U+FFFD, the same on every system,
// so the text that comes back is always well-formed UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::core {

// The path that the UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, whatever the system's narrow encoding.
std::string utf8_of_path(const std::filesystem::path& path);

// The UTF-8 text in UTF-16, and back.
std::u16string utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::u16string_view utf16);

} // namespace velmora::core
