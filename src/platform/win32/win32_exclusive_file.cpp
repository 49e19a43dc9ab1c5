// Files made new for the current account alone: CREATE_NEW with a protected access list granting the account
// full access and no one else anything; whatever stands at the path, a link included, makes the creation fail. The
// handle shares nothing while the file is written, so no other process removes it; once written, a handle that
// shares reading alone holds it (close_holding).

#include "platform/exclusive_file.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/system_failure.h"
#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace velmora::platform {
namespace {

[[noreturn]] void throw_last_error(std::string_view step, const std::filesystem::path& path)
{
    throw core::system_failure({static_cast<int>(GetLastError()), std::system_category()}, step, path);
}

} // namespace

ExclusiveFile ExclusiveFile::create(const std::filesystem::path& path)
{
    std::string sid;
    try {
        sid = win32::current_account_sid();
    } catch (const WinError& error) {
        throw core::system_failure({error.code(), std::system_category()},
                                   "compte courant inconnu, impossible de créer", path);
    }
    const win32::SecurityDescriptor owner_only(win32::protected_dacl_sddl({sid}, false));
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = owner_only.get();
    attributes.bInheritHandle = FALSE;
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw_last_error("impossible de créer", path);
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        throw core::errno_failure(EMFILE, "impossible de créer", path);
    }
    return ExclusiveFile(descriptor, path);
}

ExclusiveFile::ExclusiveFile(int descriptor, std::filesystem::path path)
    : descriptor_(descriptor), path_(std::move(path))
{
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_))
{ }

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) {
            _close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    if (descriptor_ >= 0) {
        _close(descriptor_);
    }
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (descriptor_ < 0) {
            throw core::errno_failure(EBADF, "impossible d'écrire dans", path_);
        }
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1U << 30));
        const int written = _write(descriptor_, bytes.data(), chunk);
        if (written < 0) {
            throw core::errno_failure(errno, "impossible d'écrire dans", path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ExclusiveFile::sync()
{
    if (descriptor_ < 0) {
        throw core::errno_failure(EBADF, "impossible d'enregistrer sur le disque", path_);
    }
    if (_commit(descriptor_) != 0) {
        throw core::errno_failure(errno, "impossible d'enregistrer sur le disque", path_);
    }
}

void ExclusiveFile::close()
{
    if (descriptor_ < 0) {
        return;
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (_close(descriptor) != 0) {
        throw core::errno_failure(errno, "impossible de fermer", path_);
    }
}

FileHold ExclusiveFile::close_holding()
{
    if (descriptor_ < 0) {
        throw core::errno_failure(EBADF, "impossible de garder ouvert", path_);
    }
    close();
    // Reading shared, writing and deletion not: a verifier and the installer read it, nobody removes it.
    const HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        throw_last_error("impossible de garder ouvert", path_);
    }
    return FileHold(reinterpret_cast<std::intptr_t>(held));
}

ExclusiveFile recreate_exclusive_file(const std::filesystem::path& path)
{
    // A link is removed, never followed: a file link by DeleteFileW, a folder link by RemoveDirectoryW.
    if (!DeleteFileW(path.c_str())) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                RemoveDirectoryW(path.c_str());
            }
        } else if (error == ERROR_SHARING_VIOLATION) {
            // Another process holds the file there.
            throw core::system_failure(std::make_error_code(std::errc::device_or_resource_busy),
                                       "impossible de remplacer", path);
        } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw core::system_failure({static_cast<int>(error), std::system_category()}, "impossible de remplacer",
                                       path);
        }
    }
    return ExclusiveFile::create(path);
}

} // namespace velmora::platform
