#pragma once

// The updater's temporary folder: one of its own under the system's temporary folder, that only the account
// running the updater can write, so that no other account can plant or swap the package or the task definition.

#include <filesystem>

namespace velmora::updater {

// Throws std::runtime_error when no such folder can be had.
std::filesystem::path updater_temp_dir();

} // namespace velmora::updater
