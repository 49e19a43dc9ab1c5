#pragma once

// Files of the upload spool, readable by nobody else and by no program that looks into the folder: each file's
// bytes are sealed with the machine protection, written through core's replacing write to a temporary file made
// new under a fresh name for its owner alone (0600; an owner-only access list on Windows), forced to disk and
// renamed into place, so a reader never sees a half-written file and a link planted at a temporary name is never
// written through. The folder itself is private to its owner, and held from the data folder for each write
// (core/file_under.h): a link planted at `trevalix`, at the spool or at its quarantine is replaced by a folder,
// never written through.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/file_under.h"
#include "platform/machine_protect.h"

namespace velmora::trevalix {

// Makes `folder`, below `root`, with its missing parents (what is no folder at their names replaced) and makes it
// private to its owner; its last `private_levels` folders (itself and those above it up to that many), where they
// are made, are made private from the first moment. Throws FolderRefusal (scan_refusal.h) with the cause: the
// hold's error, or access refused where the folder cannot be restricted (another account's).
void make_private_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                         std::size_t private_levels = 1);

// Seals `bytes` and writes them to `file` through a temporary file. Throws (std::system_error, platform::WinError)
// when anything fails; the temporary file is then removed.
void write_sealed(const core::FileUnder& file, std::string_view bytes, std::string_view description,
                  const platform::MachineProtection& protection);

// Writes `bytes` unsealed to `file` through a temporary file, for the owner alone. Throws as write_sealed does.
void write_private(const core::FileUnder& file, std::string_view bytes);

// Room the seal takes beyond the bytes it holds (DPAPI's header and padding take a few hundred bytes).
inline constexpr std::size_t SEAL_MARGIN_BYTES = 64U * 1024U;

// A sealed file that is not one this program wrote: not a regular file (a pipe, a device, a link to one), or
// larger than its reader's cap allows. It never becomes readable by waiting.
class SealedFileDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sealed file larger than its reader's cap allows.
class SealedFileTooLarge : public SealedFileDamaged {
public:
    using SealedFileDamaged::SealedFileDamaged;
};

// The bytes sealed in the file at `path`, at most `max_bytes` of them: the file is read in one bulk read of at
// most `max_bytes` + SEAL_MARGIN_BYTES + 1 bytes. Throws std::system_error with no_such_file_or_directory when the
// file is missing, SealedFileDamaged when it is not a regular file, std::runtime_error when it cannot be read,
// SealedFileTooLarge when the file or what it holds is over the cap, and platform::WinError when it cannot be
// unsealed.
std::string read_sealed(const std::filesystem::path& path, const platform::MachineProtection& protection,
                        std::size_t max_bytes);

} // namespace velmora::trevalix
