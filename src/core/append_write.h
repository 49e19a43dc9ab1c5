#pragma once

// Adding bytes at the end of a journal, a file the program only ever appends lines to (the health-data queue):
// the file is opened for appending alone, made when missing, and never through a link, a junction or another
// reparse point that stands at its name, nor when what stands there is not a regular file (a pipe, a device, a
// folder, a socket), which is refused without waiting for a reader, nor into a file that has a second name (a hard
// link of a file elsewhere). The file is opened in its folder held from its root (core/file_under.h), relative to
// the held folder's own descriptor (handle), never by a path. This machine's form is posix_append_write.cpp
// (openat with O_APPEND | O_NOFOLLOW | O_NONBLOCK, then fstat); Windows' is platform/win32/win32_append_write.cpp
// (NtCreateFile in the held folder's handle with FILE_APPEND_DATA and FILE_OPEN_REPARSE_POINT, then what was opened
// checked to be a file on a disk, no reparse point, with one name). A whole file is replaced through
// core/atomic_write.h instead.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/entry_kind.h"
#include "core/file_under.h"
#include "core/native_file.h"

namespace velmora::core {

// What a file of the program's own is opened for: appended to (a journal), or read and written in place (the
// single-instance lock file).
enum class OwnFileUse { append, read_write };

// What opening a file of the program's own gave: the open file, or the error.
struct OwnFileOpening {
    NativeFile file;
    std::error_code error;
};

// Opens `file` (made when missing, in its folder held from its root: core/file_under.h) as the program's own: never through a link or reparse
// point at the name, without waiting on a pipe or a device, and only when what was opened is a regular file with
// one name; otherwise nothing is opened and the error says why (is_refused_entry tells what stands there from a
// failure of the system). On Windows an append file is shared for reading, writing and deletion (its readers and
// its replacement may go on), a read_write file for reading and writing only (nobody renames it from under its
// holder).
OwnFileOpening open_own_file(const FileUnder& file, OwnFileUse use);

// Appends `bytes` to `file` (made when missing, in its folder held from its root); the error, if any. Nothing is written when
// the file is refused: std::errc::too_many_symbolic_link_levels for a link (or reparse point) at the name,
// std::errc::invalid_argument for a pipe, a device or (here) a folder there, std::errc::too_many_links for a file
// with a second name; Windows refuses a folder's opening.
std::error_code append_to_file(const FileUnder& file, std::string_view bytes);

// The same for the file `name` of a folder already held, opened relative to its descriptor (handle): what the forms
// above run once the folder is held, and the replacing write's in-place fallback. This system's forms
// (posix_append_write.cpp, platform/win32/win32_append_write.cpp).
OwnFileOpening open_own_file(const HeldFolder& folder, const std::string& name, OwnFileUse use);
std::error_code append_to_file(const HeldFolder& folder, const std::string& name, std::string_view bytes);

namespace unheld {

// The same by a path alone, in whatever folder the path leads to, held as it is for the call
// (hold_parent_as_it_is): what the tests use.
OwnFileOpening open_own_file(const std::filesystem::path& file, OwnFileUse use);
std::error_code append_to_file(const std::filesystem::path& file, std::string_view bytes);

} // namespace unheld

// Whether append_to_file's error says that what stands at the name is no journal of ours (a link, a second name, a
// pipe, a device, a folder), rather than that the disk or the system failed the write. What stands there may then
// be replaced by a file of ours (core/atomic_write.h renames over the entry itself, never through it).
bool is_refused_entry(std::error_code error);

// What an opening of a file of the program's own that the system refused means, from the system's error and what
// stands at the name (entry_kind, never followed): a link there is refused as the link it is
// (std::errc::too_many_symbolic_link_levels) whatever the system answered (Windows refuses to open a junction as a
// file, "access denied", as it refuses a folder); otherwise the system's error stays.
std::error_code own_file_opening_error(std::error_code system_error, EntryKind at_name);

} // namespace velmora::core
