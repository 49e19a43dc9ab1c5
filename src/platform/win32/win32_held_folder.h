#pragma once

// hold_folder on Windows (platform/held_folder.h), with what it reads of each entry passed in: a test plays the
// junctions, reparse points and second names that Wine cannot make.
//
// Each folder below the trusted base is made when missing and held open without following a reparse point
// (FILE_FLAG_OPEN_REPARSE_POINT) and without delete sharing, so that nobody renames it or puts a junction in its
// place while it is held; it is refused unless it is a real folder. A file is opened the same way (OPEN_ALWAYS
// for appending) and refused when it is a reparse point (a symbolic link, a mount point) or has a second name.
// Renames (MoveFileExW) and removals (DeleteFileW) act on the entry itself, a link included, never on what it
// points to; the path they name runs only through the held folders.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/held_folder.h"

namespace velmora::platform::win32 {

// What GetFileInformationByHandle tells of an entry held open without following a link.
struct EntryFacts {
    unsigned long attributes = 0; // FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_REPARSE_POINT, ...
    unsigned long links = 0; // its names
};

// The facts of the entry at `path`, held open as `handle`. Throws WinError.
using EntryReader = std::function<EntryFacts(void* handle, const std::filesystem::path& path)>;
EntryFacts entry_facts_of(void* handle, const std::filesystem::path& path);

std::unique_ptr<HeldFolder> hold_folder_with(const std::filesystem::path& folder, std::size_t checked_levels,
                                             EntryReader reader);

} // namespace velmora::platform::win32
