#pragma once

// The temporary files that the counter program's earlier replacing writes left behind: a write killed between the
// creation of its temporary file and its rename leaves "<stem>.<16 hexadecimal digits><extension>.tmp"
// (core/atomic_write.h) for good, holding the whole file it was writing (the settings with the pharmacy's identity,
// the workstation token, the health-data key in their protected form). The program removes them as it starts,
// after its single-instance lock and before any writer of its own runs: from the data folder and the folders in it
// where it writes whole files, the regular files of that name only, listed and removed from each held folder
// (platform/held_folder.h: no link followed, a link of that name left as it is). A temporary file that a writer of
// another process holds open right now (a second copy with the lock turned off, the simulated counter writing the
// settings) is skipped: each write holds its temporary file from the moment it has its name until its rename
// (core/atomic_write.h), so a sweep at any moment of a write never takes it.

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velmora::counter {

// The folders of the data folder that hold the program's whole-file writes ("" the data folder itself).
inline constexpr std::array<std::string_view, 3> TEMPORARY_FILE_FOLDERS = {"", "config", "trevalix/spool"};

// Removes the earlier temporary files of `data_dir` and of its TEMPORARY_FILE_FOLDERS; how many were removed. A
// folder that is missing, a link or cannot be listed has none. Never throws but std::bad_alloc.
std::size_t remove_earlier_temporaries(const std::filesystem::path& data_dir);

} // namespace velmora::counter
