#pragma once

// A folder of the current user's own under a shared temporary folder, for files that other programs are meant
// to read by path (style-sheet images) and that no other account may replace or redirect.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::platform {

// "<temp_root>/<prefix>-<user id>", created with access for its owner only when missing. Nothing when the
// entry is not a real folder (a link, a file) owned by the current user, or cannot be made private.
std::optional<std::filesystem::path> private_temp_folder(const std::filesystem::path& temp_root,
                                                         std::string_view prefix);

} // namespace velmora::platform
