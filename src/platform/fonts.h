#pragma once

// TrueType font files named by their Windows file name ("arial.ttf", "arialbd.ttf"), as the image renderers ask
// for them. Each Windows file name resolves to the file itself when a font folder holds it, else to its
// metric-compatible stand-in where the machine has one; the font folders and the stand-ins are the machine's
// (platform/desk/desk_fonts.cpp on this machine, which has no Windows font folder). The fonts themselves are
// opened on the Qt side (platform/qt/qt_fonts.h).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// No loadable file for a font name, or the file is not a usable font.
class FontUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The machine's folders searched for font files, in order.
std::vector<std::string> default_font_folders();

// The stand-in file name of a Windows font file name (case-insensitive), or nothing when it has none:
// "arial.ttf" -> "LiberationSans-Regular.ttf", "arialbd.ttf" -> "LiberationSans-Bold.ttf".
std::optional<std::string> font_stand_in(std::string_view windows_file_name);

// The path of a loadable file for a Windows font file name: in each folder in turn, the file itself, then its
// stand-in. Nothing when no folder holds either.
std::optional<std::string> resolve_font_file(std::string_view windows_file_name,
                                             const std::vector<std::string>& folders);

} // namespace velmora::platform
