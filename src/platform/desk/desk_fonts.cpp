#include "platform/fonts.h"

#include <array>

#include "core/ascii.h"

// The fonts of this machine, which has no Windows font folder: the Liberation fonts stand for Arial.

namespace velmora::platform {

namespace desk_fonts_detail {

struct StandIn {
    std::string_view windows_name;
    std::string_view file_name;
};

constexpr std::array<StandIn, 2> STAND_INS = {{
    {"arial.ttf", "LiberationSans-Regular.ttf"},
    {"arialbd.ttf", "LiberationSans-Bold.ttf"},
}};

} // namespace desk_fonts_detail

std::vector<std::string> default_font_folders()
{
    return {
        "/usr/share/fonts/truetype/liberation2",
        "/usr/share/fonts/truetype/liberation",
        "/usr/share/fonts/truetype/msttcorefonts",
    };
}

std::optional<std::string> font_stand_in(std::string_view windows_file_name)
{
    const std::string wanted = core::ascii_lower(windows_file_name);
    for (const desk_fonts_detail::StandIn& entry : desk_fonts_detail::STAND_INS) {
        if (entry.windows_name == wanted) {
            return std::string(entry.file_name);
        }
    }
    return std::nullopt;
}

} // namespace velmora::platform
