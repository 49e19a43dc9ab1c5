#pragma once

// The session's standard folders as Qt gives them.

#include <filesystem>

namespace velmora::platform {

// The user's folder for data that programs share (QStandardPaths::GenericDataLocation: ~/.local/share here).
std::filesystem::path generic_data_folder();

} // namespace velmora::platform
