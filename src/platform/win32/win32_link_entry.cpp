// platform::remove_link_entry on Windows: the entry itself opened for deletion without following it (a folder's
// reparse point opens too, with FILE_FLAG_BACKUP_SEMANTICS), deleted by its handle once the handle shows a reparse
// point: neither a real folder nor a file put at the name meanwhile goes.

#include "platform/link_entry.h"

#include <windows.h>

namespace velmora::platform {

bool remove_link_entry(const std::filesystem::path& path)
{
    const HANDLE entry = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    bool removed = false;
    if (GetFileInformationByHandle(entry, &information) != 0
        && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    }
    CloseHandle(entry);
    return removed;
}

} // namespace velmora::platform
