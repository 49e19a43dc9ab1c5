#pragma once

// The updater's temporary folder: one of its own under the account's temporary folder (platform::account_temp_root:
// to SYSTEM, C:\Windows\SystemTemp where Windows offers it), that only the account running the updater can write,
// so that no other account can plant or swap the package, the task definition or the installer's log, or send
// them elsewhere through a link. The updater's log goes there when its own place is refused.

#include <filesystem>

namespace velmora::updater {

// Throws std::runtime_error when no such folder can be had.
std::filesystem::path updater_temp_dir();

} // namespace velmora::updater
