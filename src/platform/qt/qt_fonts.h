#pragma once

// Font files opened as Qt fonts. A file that platform/fonts.h resolves is registered with Qt's font database
// once per process; every later open reuses that registration.

#include <string_view>
#include <vector>

#include <QFont>

#include "platform/fonts.h"

namespace velmora::platform {

// The font of that file at `pixel_size` pixels, with the file's own family, weight and style.
// Throws FontUnavailable when the name resolves to no file or the file is not a usable font.
QFont open_font_file(std::string_view windows_file_name, int pixel_size,
                     const std::vector<std::string>& folders = default_font_folders());

// The font used when no font file can be opened: a fixed-pitch font of a fixed pixel size, the same for every
// role, that needs no file of ours.
QFont builtin_bitmap_font();

// Pixel size of `builtin_bitmap_font`.
inline constexpr int BUILTIN_FONT_PIXEL_SIZE = 11;

} // namespace velmora::platform
