#pragma once
// The runtime folder Qt asks for (XDG_RUNTIME_DIR). A shell without a login session has none, and each Qt
// program then warns and falls back to a shared folder in /tmp: the simulation gives itself and the counter a
// private one instead, owner-only (0700) as Qt requires. A folder already set is kept: a display's sockets live
// there.
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::sim {

inline constexpr const char* RUNTIME_DIR_VARIABLE = "XDG_RUNTIME_DIR";

// The inherited folder when there is one; otherwise `folder`, created owner-only. Throws std::runtime_error when
// the folder cannot be made so.
std::filesystem::path runtime_dir_for(const std::optional<std::string>& inherited, const std::filesystem::path& folder);

// The variable's value in this process; nothing when unset or empty.
std::optional<std::string> inherited_runtime_dir();

} // namespace velmora::sim
