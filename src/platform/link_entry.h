#pragma once

// Removing a link that stands where the program wants a file of its own: the link itself, never what it leads to.
// Windows renames no file over a junction (a folder's reparse point) and opens none as a file, so what replaces a
// link by a rename elsewhere removes a junction this way first. This machine's form is posix_link_entry.cpp
// (lstat, then unlink); Windows' is win32/win32_link_entry.cpp (the entry opened with FILE_FLAG_OPEN_REPARSE_POINT
// and FILE_FLAG_BACKUP_SEMANTICS, checked by its handle to be a reparse point, deleted by that handle).

#include <filesystem>

namespace velmora::platform {

// Removes the symbolic link, junction or other reparse point at `path` itself. False, and nothing removed, when
// what stands there is no link (a folder, a file, nothing) or its removal failed.
bool remove_link_entry(const std::filesystem::path& path);

} // namespace velmora::platform
