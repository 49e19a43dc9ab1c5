// A file of the program's own on Windows, and core's append to a journal through it: CreateFileW (for a journal
// with FILE_APPEND_DATA alone, so every write lands at the end) with OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT so that
// a symbolic link, a junction or another reparse point at the name is opened itself, never followed; what was opened is
// then written only when it is a file on a disk that is no reparse point, no folder and has one name (the handle's link
// count). A junction (a folder's reparse point) cannot be opened as a file at all: a refused opening is told as a
// link's when a link stands at the name (own_file_opening_error), so that it is replaced as a link is, never taken
// for a folder. Built into the Windows build of core.

#include "core/append_write.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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

} // namespace

namespace unheld {

OwnFileOpening open_own_file(const std::filesystem::path& file, OwnFileUse use)
{
    // A journal's readers, and its replacement by a rename, may go on while it is appended to; a file read and
    // written in place is never renamed from under its holder.
    const DWORD access = use == OwnFileUse::append ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                                                   : GENERIC_READ | GENERIC_WRITE;
    const DWORD sharing = use == OwnFileUse::append ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                    : FILE_SHARE_READ | FILE_SHARE_WRITE;
    NativeFile opened(
        reinterpret_cast<std::intptr_t>(CreateFileW(file.c_str(), access, sharing, nullptr, OPEN_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (own_handle(opened) == INVALID_HANDLE_VALUE) { // NativeFile::NONE: nothing to close
        const std::error_code refused = append_error();
        return {.file = {}, .error = own_file_opening_error(refused, entry_kind(file))};
    }
    if (GetFileType(own_handle(opened)) != FILE_TYPE_DISK) {
        return {.file = {}, .error = std::make_error_code(std::errc::invalid_argument)};
    }
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(own_handle(opened), &information)) {
        return {.file = {}, .error = append_error()};
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {.file = {}, .error = std::make_error_code(std::errc::too_many_symbolic_link_levels)};
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {.file = {}, .error = std::make_error_code(std::errc::invalid_argument)};
    }
    if (information.nNumberOfLinks > 1) {
        return {.file = {}, .error = std::make_error_code(std::errc::too_many_links)};
    }
    return {.file = std::move(opened), .error = {}};
}

std::error_code append_to_file(const std::filesystem::path& file, std::string_view bytes)
{
    const OwnFileOpening out = open_own_file(file, OwnFileUse::append);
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

} // namespace unheld

} // namespace velmora::core
