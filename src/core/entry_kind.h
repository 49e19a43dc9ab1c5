#pragma once

// What stands at a path, the entry itself and never what a link leads to. Every "is it a link" question of the
// program asks here: std::filesystem::symlink_status cannot answer it on Windows, where mingw's libstdc++ reads the
// status through _wstat64, which follows symbolic links and junctions. This machine's form is
// posix_entry_kind.cpp (lstat); Windows' is platform/win32/win32_entry_kind.cpp (the entry opened with
// FILE_FLAG_OPEN_REPARSE_POINT, a link being any entry with FILE_ATTRIBUTE_REPARSE_POINT).

#include <filesystem>

namespace velmora::core {

enum class EntryKind {
    // Nothing of that name, or a folder of the path missing.
    missing,
    // A symbolic link, a junction or another reparse point: it may lead anywhere.
    link,
    folder,
    // A file on a disk.
    regular,
    // A pipe, a device, a socket.
    other,
    // Its status could not be read (access refused, say): nothing to rely on.
    unreadable,
};

EntryKind entry_kind(const std::filesystem::path& path);

} // namespace velmora::core
