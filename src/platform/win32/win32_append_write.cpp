// A file of the program's own on Windows, and core's append to a journal through it: NtCreateFile in the held
// folder's handle, never by a path (win32_relative_file.h; for a journal with FILE_APPEND_DATA alone, so every write
// lands at the end), FILE_OPEN_IF, FILE_OPEN_REPARSE_POINT so that a symbolic link, a junction or another reparse
// point at the name is opened itself, never followed; what was opened is then written only when it is a file on a
// disk that is no reparse point, no folder and has one name (the handle's link count). A junction (a folder's
// reparse point) cannot be opened as a file at all: a refused opening is told as a link's when a link stands at the
// name (own_file_opening_error, what stands there read in the held folder too), so that it is replaced as a link
// is, never taken for a folder. Built into the Windows build of core.

#include "core/append_write.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/utf8_path.h"
#include "platform/win32/win32_relative_file.h"

#include <windows.h>

namespace velmora::core {

namespace {

std::error_code append_error()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE own_handle(const NativeFile& file)
{
    return reinterpret_cast<HANDLE>(file.native());
}

// What stands at `name` in the held `folder`, opened itself: a link (any reparse point), or another kind.
EntryKind kind_in(HANDLE folder, const std::wstring& name)
{
    const platform::win32::Relative entry = platform::win32::open_in(
        folder, name,
        {.access = FILE_READ_ATTRIBUTES, .share = platform::win32::SHARE_ALL, .disposition = FILE_OPEN, .options = 0});
    FILE_BASIC_INFO basic {};
    if (!entry.handle || !GetFileInformationByHandleEx(entry.handle.get(), FileBasicInfo, &basic, sizeof basic)) {
        return EntryKind::unreadable;
    }
    return (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link : EntryKind::other;
}

} // namespace

OwnFileOpening open_own_file(const HeldFolder& folder, const std::string& name, OwnFileUse use)
{
    // A journal's readers, and its replacement by a rename, may go on while it is appended to; a file read and
    // written in place is never renamed from under its holder.
    const ACCESS_MASK access
        = use == OwnFileUse::append ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES : GENERIC_READ | GENERIC_WRITE;
    const ULONG sharing = use == OwnFileUse::append ? platform::win32::SHARE_ALL : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const auto held = reinterpret_cast<HANDLE>(folder.native());
    const std::wstring wide_name = path_from_utf8(name).wstring();
    platform::win32::Relative opening = platform::win32::open_in(
        held, wide_name,
        {.access = access, .share = sharing, .disposition = FILE_OPEN_IF, .options = FILE_NON_DIRECTORY_FILE});
    if (!opening.handle) {
        const std::error_code refused {static_cast<int>(opening.error()), std::system_category()};
        return {.file = {}, .error = own_file_opening_error(refused, kind_in(held, wide_name))};
    }
    NativeFile opened(reinterpret_cast<std::intptr_t>(opening.handle.release()));
    if (GetFileType(own_handle(opened)) != FILE_TYPE_DISK) {
        return {.file = {}, .error = std::make_error_code(std::errc::invalid_argument)};
    }
    // What the handle itself tells (its basic and standard information), without the file's name or volume, which
    // the file's path would give.
    FILE_BASIC_INFO basic {};
    FILE_STANDARD_INFO standard {};
    if (!GetFileInformationByHandleEx(own_handle(opened), FileBasicInfo, &basic, sizeof basic)
        || !GetFileInformationByHandleEx(own_handle(opened), FileStandardInfo, &standard, sizeof standard)) {
        return {.file = {}, .error = append_error()};
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {.file = {}, .error = std::make_error_code(std::errc::too_many_symbolic_link_levels)};
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {.file = {}, .error = std::make_error_code(std::errc::invalid_argument)};
    }
    if (standard.NumberOfLinks > 1) {
        return {.file = {}, .error = std::make_error_code(std::errc::too_many_links)};
    }
    return {.file = std::move(opened), .error = {}};
}

std::error_code append_to_file(const HeldFolder& folder, const std::string& name, std::string_view bytes)
{
    const OwnFileOpening out = open_own_file(folder, name, OwnFileUse::append);
    if (out.error) {
        return out.error;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        if (!WriteFile(own_handle(out.file), bytes.data(), chunk, &written, nullptr) || written == 0) {
            return append_error();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

} // namespace velmora::core
