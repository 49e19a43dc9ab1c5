// core's append to a journal on Windows: CreateFileW with FILE_APPEND_DATA alone (every write lands at the end)
// and OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT so that a symbolic link, a junction or another reparse point at
// the name is opened itself, never followed; what was opened is then written only when it is a file on a disk
// that is no reparse point, no folder and has one name (the handle's link count). Built into the Windows build of
// core.

#include "core/append_write.h"

#include <algorithm>
#include <memory>

#include <windows.h>

namespace velmora::core {

namespace {

struct JournalHandleClose {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

std::error_code append_error()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

} // namespace

std::error_code append_to_file(const std::filesystem::path& file, std::string_view bytes)
{
    // Readers of the journal, and its replacement by a rename, may go on while it is appended to.
    const HANDLE opened = CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return append_error();
    }
    const std::unique_ptr<void, JournalHandleClose> handle(opened);
    BY_HANDLE_FILE_INFORMATION information {};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (!GetFileInformationByHandle(handle.get(), &information)) {
        return append_error();
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (information.nNumberOfLinks > 1) {
        return std::make_error_code(std::errc::too_many_links);
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
            return append_error();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

} // namespace velmora::core
