#pragma once

// The Windows known folders the program uses, and the fixed drives of the workstation, as the system gives them.

#include <filesystem>
#include <optional>
#include <vector>

namespace velmora::platform {

enum class KnownFolder { Public, LocalAppData, ProgramData, ProgramFiles, ProgramFilesX86 };

// The folder as the system resolves it for the current user (SHGetKnownFolderPath on Windows; on the simulated
// desk, what the desk or the environment names); nothing when it has none.
std::optional<std::filesystem::path> system_known_folder(KnownFolder folder);

// The roots of the fixed drives ("C:\" on Windows; the desk's mapped roots on the simulated desk), in drive order.
std::vector<std::filesystem::path> fixed_drives();

} // namespace velmora::platform
