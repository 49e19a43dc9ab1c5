#include "core/atomic_write.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>

#ifdef _WIN32
#include <algorithm>
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "core/files.h"
#include "core/log.h"

namespace velmora::core {

namespace {

std::error_code last_error()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

#ifdef _WIN32
int open_for_writing(const std::filesystem::path& file)
{
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long write_some(int fd, const char* data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}
int sync_to_disk(int fd)
{
    return ::_commit(fd);
}
int close_file(int fd)
{
    return ::_close(fd);
}
#else
int open_for_writing(const std::filesystem::path& file)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
#endif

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

private:
    int fd_;
};

std::error_code write_file_synced(const std::filesystem::path& file, std::string_view bytes)
{
    errno = 0;
    OpenFile out(open_for_writing(file));
    if (out.fd() < 0) {
        return last_error();
    }
    while (!bytes.empty()) {
        errno = 0;
        const long long written = write_some(out.fd(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = 0;
    if (sync_to_disk(out.fd()) != 0) {
        return last_error();
    }
    errno = 0;
    if (!out.close()) {
        return last_error();
    }
    return {};
}

std::error_code rename_file_over(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

// The temporary file of one write, removed when the write ends unless it was renamed away.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) { }
    ~TemporaryFile()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void renamed_away() { path_.clear(); }

private:
    std::filesystem::path path_;
};

} // namespace

AtomicWriteSteps system_write_steps()
{
    return {.write_synced = &write_file_synced, .rename_over = &rename_file_over};
}

bool is_refused_rename(std::error_code error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted
        || error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy;
}

AtomicWriteResult replace_file(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback)
{
    TemporaryFile temporary(temporary_path_for(path));
    if (const std::error_code error = steps.write_synced(temporary.path(), bytes)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = error};
    }
    const std::error_code refused = steps.rename_over(temporary.path(), path);
    if (!refused) {
        temporary.renamed_away();
        return {.outcome = AtomicWriteOutcome::Replaced};
    }
    if (fallback != InPlaceFallback::WhenRenameRefused || !is_refused_rename(refused)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = refused};
    }
    if (const std::error_code error = steps.write_synced(path, bytes)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = error};
    }
    return {.outcome = AtomicWriteOutcome::WrittenInPlace, .error = refused};
}

FileReplacer::FileReplacer(AtomicWriteSteps steps, std::shared_ptr<spdlog::logger> log)
    : steps_(std::move(steps)), log_(log ? std::move(log) : logger("velmora"))
{ }

AtomicWriteResult FileReplacer::write(const std::filesystem::path& path, std::string_view bytes) const
{
    const AtomicWriteResult result = replace_file(path, bytes, steps_, InPlaceFallback::WhenRenameRefused);
    if (result.outcome == AtomicWriteOutcome::WrittenInPlace && !fallback_logged_.exchange(true)) {
        log_->warn("[FILES] {} rewritten in place: renaming over it was refused ({})", path.string(),
                   result.error.message());
    }
    return result;
}

} // namespace velmora::core
