#include "platform/shared_file.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include <windows.h>

namespace velmora::platform {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

} // namespace

std::optional<std::string> read_shared_file(const std::filesystem::path& file, std::size_t max_bytes)
{
    const HANDLE opened = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const FileHandle handle(opened);
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(handle.get(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(high) << 32U | low;
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)), '\0');
    std::size_t filled = 0;
    // The holder may shorten the file meanwhile: what is there is what is read.
    while (filled < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1U << 20U));
        DWORD read = 0;
        if (!ReadFile(handle.get(), bytes.data() + filled, wanted, &read, nullptr)) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        filled += read;
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace velmora::platform
