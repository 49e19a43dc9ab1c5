// The steps of a replacing write on a POSIX system, each relative to the held folder's descriptor (openat, linkat,
// fstatat, renameat): the temporary file made unnamed in its folder (O_TMPFILE), an advisory lock on it (flock, so
// that a cleanup of earlier temporaries skips it), written and fsynced, and only then given its name (linkat from
// /proc/self/fd, which never replaces what stands there, a link included): it never stands in the folder unheld,
// so no cleanup takes it from its writer, and a write killed before that leaves nothing. Where the file system
// makes no unnamed file (or no /proc shows the descriptor), it is made under its name (O_EXCL | O_NOFOLLOW) and
// locked at once, a moment in which a cleanup may still take it (the rename's check then fails the write). Then
// renameat over the target once the temporary name is seen to hold the descriptor's file (same device and inode):
// a link swapped in for it is refused instead of becoming the target. The check and the rename are two steps,
// which no POSIX call joins; the counter's start replaces a settings file found turned into a link all the same.

#include "core/atomic_write.h"

#include "core/append_write.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmora::core {

namespace {

std::error_code last_error()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

int folder_descriptor(const FileInFolder& file)
{
    return static_cast<int>(file.folder.native());
}

// A new file: what stands at its name, a link included, fails it with EEXIST.
int open_new_file(const FileInFolder& file, NewFileAccess access)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    const mode_t mode = access == NewFileAccess::owner_only ? 0600 : 0666;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    return ::openat(folder_descriptor(file), file.name.c_str(), flags, mode);
}
long long write_some(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, size);
}
int sync_to_disk(int fd)
{
    return ::fsync(fd);
}
int close_file(int fd)
{
    return ::close(fd);
}

// An open descriptor, closed when it goes; close() reports the error of an explicit close.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) { }
    ~OpenFile()
    {
        if (fd_ >= 0) {
            close_file(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    bool close() { return close_file(std::exchange(fd_, -1)) == 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Writes `bytes` whole to the open file and forces them to disk.
std::error_code write_all_synced(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        errno = 0;
        const long long written = write_some(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = 0;
    if (sync_to_disk(fd) != 0) {
        return last_error();
    }
    return {};
}

// An unnamed file made in the held `folder` for writing, or -1 (errno set).
int open_unnamed(const HeldFolder& folder, NewFileAccess access)
{
    const mode_t mode = access == NewFileAccess::owner_only ? 0600 : 0666;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    return ::openat(static_cast<int>(folder.native()), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Whether a failed unnamed open means that the system or its file system makes no unnamed file.
bool no_unnamed_files(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Where the process's own view of its descriptors is, through which an unnamed file is named without privilege.
constexpr const char* OWN_DESCRIPTORS = "/proc/self/fd";

// The open unnamed file given the name `file` in its held folder (never replacing what stands there: EEXIST).
int name_unnamed(int fd, const FileInFolder& file)
{
    const std::string self = std::string(OWN_DESCRIPTORS) + "/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder_descriptor(file), file.name.c_str(), AT_SYMLINK_FOLLOW);
}

// Whether a failed naming means that the system shows no view of the process's descriptors (no /proc).
bool no_own_descriptors(int error)
{
    struct stat info { };
    return error == ENOENT && ::stat(OWN_DESCRIPTORS, &info) != 0;
}

// Where the file system makes no unnamed file: the temporary file made under its name and locked at once, written
// and forced to disk, left open in `written`.
std::error_code write_named_file_synced(const FileInFolder& file, std::string_view bytes, NativeFile& written,
                                        NewFileAccess access, const WriteStepHooks& hooks)
{
    errno = 0;
    OpenFile out(open_new_file(file, access));
    if (out.fd() < 0) {
        return last_error();
    }
    if (hooks.temporary_named) {
        hooks.temporary_named(file.path);
    }
    // Never refused on a file just made but by another cleanup that took it first; the rename's check then tells.
    static_cast<void>(::flock(out.fd(), LOCK_EX | LOCK_NB));
    if (const std::error_code error = write_all_synced(out.fd(), bytes)) {
        return error;
    }
    written = NativeFile(out.release());
    return {};
}

// The temporary file made unnamed and locked, written and forced to disk, then named `file`, left open in
// `written`.
std::error_code write_new_file_synced(const FileInFolder& file, std::string_view bytes, NativeFile& written,
                                      NewFileAccess access, const WriteStepHooks& hooks)
{
    errno = 0;
    OpenFile out(open_unnamed(file.folder, access));
    if (out.fd() < 0) {
        return no_unnamed_files(errno) ? write_named_file_synced(file, bytes, written, access, hooks) : last_error();
    }
    // Nobody else can hold a file without a name: the lock is taken before anyone sees it.
    static_cast<void>(::flock(out.fd(), LOCK_EX | LOCK_NB));
    if (const std::error_code error = write_all_synced(out.fd(), bytes)) {
        return error;
    }
    errno = 0;
    if (name_unnamed(out.fd(), file) != 0) {
        return no_own_descriptors(errno) ? write_named_file_synced(file, bytes, written, access, hooks) : last_error();
    }
    if (hooks.temporary_named) {
        hooks.temporary_named(file.path);
    }
    written = NativeFile(out.release());
    return {};
}

std::error_code rewrite_file_synced(const FileInFolder& file, std::string_view bytes)
{
    OwnFileOpening target = open_own_file(file.folder, file.name, OwnFileUse::read_write);
    if (target.error) {
        return target.error;
    }
    OpenFile out(static_cast<int>(target.file.release()));
    errno = 0;
    if (::ftruncate(out.fd(), 0) != 0) {
        return last_error();
    }
    if (const std::error_code error = write_all_synced(out.fd(), bytes)) {
        return error;
    }
    errno = 0;
    if (!out.close()) {
        return last_error();
    }
    return {};
}

// Whether the name `file` holds the open file itself (not a link to it, not another file).
bool holds_open_file(const FileInFolder& file, int fd)
{
    struct stat open_file { };
    struct stat named { };
    return ::fstat(fd, &open_file) == 0
        && ::fstatat(folder_descriptor(file), file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::error_code rename_file_over(const NativeFile& written, const FileInFolder& from, const FileInFolder& to)
{
    if (!holds_open_file(from, static_cast<int>(written.native()))) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    errno = 0;
    if (::renameat(folder_descriptor(from), from.name.c_str(), folder_descriptor(to), to.name.c_str()) != 0) {
        return last_error();
    }
    return {};
}

} // namespace

NativeFile::~NativeFile()
{
    if (native_ != NONE) {
        close_file(static_cast<int>(native_));
    }
}

AtomicWriteSteps system_write_steps(NewFileAccess access, WriteStepHooks hooks)
{
    return {.write_synced
            = [access, hooks = std::move(hooks)](
                  const FileInFolder& file, std::string_view bytes,
                  NativeFile& written) { return write_new_file_synced(file, bytes, written, access, hooks); },
            .rename_over = &rename_file_over,
            .rewrite_synced = &rewrite_file_synced};
}

} // namespace velmora::core
