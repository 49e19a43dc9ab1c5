#pragma once

// The one conversion between the program's UTF-8 text and a file-system path. A path made from a narrow string
// reads its bytes in the system's narrow encoding, which on Windows is the ANSI code page, not UTF-8: a folder
// named with "é" would become another name. Text that names a file goes through here, both ways.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::core {

// The path that the UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, whatever the system's narrow encoding.
std::string utf8_of_path(const std::filesystem::path& path);

} // namespace velmora::core
