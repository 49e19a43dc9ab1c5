#include "platform/fonts.h"

#include <filesystem>
#include <utility>

#include "core/utf8_path.h"

namespace velmora::platform {

std::optional<std::string> resolve_font_file(std::string_view windows_file_name,
                                             const std::vector<std::string>& folders)
{
    if (windows_file_name.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> candidates{std::string(windows_file_name)};
    if (auto stand_in = font_stand_in(windows_file_name)) {
        candidates.push_back(std::move(*stand_in));
    }
    for (const std::string& folder : folders) {
        for (const std::string& name : candidates) {
            const std::filesystem::path path = core::path_from_utf8(folder) / core::path_from_utf8(name);
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec)) {
                return core::utf8_of_path(path);
            }
        }
    }
    return std::nullopt;
}

} // namespace velmora::platform
