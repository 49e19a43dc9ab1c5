#pragma once

// hold_folder on Windows (core/held_folder.h, built into the Windows build of core), with what it reads of each entry
// passed in: a test plays the junctions, reparse points and second names that Wine cannot make.
//
// The trusted base is opened by its path; each folder below it is made when missing (an owner-only level with the
// protected list of the account and SYSTEM from the first moment, else with the list it inherits) and held open
// from the handle of the one above (NtCreateFile with that handle as its root), without following a reparse point
// and without delete sharing, so that nobody renames it or puts a junction in its place while it is held; it is
// refused unless it is a real folder. Every file is reached the same way from the held folder's handle, never by
// a path: an empty held folder can still be made a mount point in place (attribute access is enough, and sharing
// does not gate it), and a path through it would then lead wherever the mount point does. A file is opened for
// appending without following a link and refused when it is a reparse point (a symbolic link, a mount point) or
// has a second name; renames, moves and removals open the entry itself (a link included, never what it points to)
// and act on its handle, the new name taken in the held folder (the target's, for a move); a rename or a move onto
// another name of the same file (a hard link, told by its file index) removes the name moved from instead, which
// a rename there would leave (Wine's does). The listing is read from the held handle (GetFileInformationByHandleEx,
// FileIdBothDirectoryInfo); a folder below is held in turn from it. The folder is restricted to its owner through a
// handle opened anew from the held one (SetSecurityInfo: a protected list granting the current account and
// SYSTEM). The handle itself (native()) is what the replacing write's steps and the append open relative to
// (win32_relative_file.h).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/held_folder.h"

namespace velmora::platform::win32 {

// What the system tells of an entry held open without following a link (its basic and standard information).
struct EntryFacts {
    unsigned long attributes = 0; // FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_REPARSE_POINT, ...
    unsigned long links = 0; // its names
};

// The facts of the entry at `path`, held open as `handle`. Throws WinError.
using EntryReader = std::function<EntryFacts(void* handle, const std::filesystem::path& path)>;
EntryFacts entry_facts_of(void* handle, const std::filesystem::path& path);

std::unique_ptr<core::HeldFolder> hold_folder_with(const std::filesystem::path& folder, std::size_t checked_levels,
                                                   EntryReader reader,
                                                   core::FolderMaking making = core::FolderMaking::make_missing,
                                                   std::size_t owner_only_levels = 0);

} // namespace velmora::platform::win32
