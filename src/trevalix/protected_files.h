#pragma once

// Files of the upload spool, readable by nobody else and by no program that looks into the folder: each file's
// bytes are sealed with the machine protection, written to "<name>.tmp" created for its owner alone (0600), and
// renamed into place, so a reader never sees a half-written file. The folder itself is private to its owner.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine_protect.h"

namespace velmora::trevalix {

// Creates `folder` with its missing parents and makes it private to its owner. Throws std::filesystem_error.
void make_private_folder(const std::filesystem::path& folder);

// Seals `bytes` and writes them to `path` through its ".tmp". Throws (std::system_error, std::filesystem_error,
// platform::WinError) when anything fails; the ".tmp" is then removed.
void write_sealed(const std::filesystem::path& path, std::string_view bytes, std::string_view description,
                  const platform::MachineProtection& protection);

// Writes `bytes` unsealed to `path` through its ".tmp", for the owner alone. Throws as write_sealed does.
void write_private(const std::filesystem::path& path, std::string_view bytes);

// The bytes sealed in the file at `path`. Throws std::system_error with no_such_file_or_directory when the file
// is missing, std::runtime_error when it cannot be read, and platform::WinError when it cannot be unsealed.
std::string read_sealed(const std::filesystem::path& path, const platform::MachineProtection& protection);

} // namespace velmora::trevalix
