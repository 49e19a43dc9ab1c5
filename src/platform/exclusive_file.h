#pragma once

// A file made new for writing by the current account alone (O_CREAT | O_EXCL with mode 0600 here, CREATE_NEW
// with an owner-only security descriptor on Windows). Whatever already stands at the path, a link included,
// makes the creation fail instead of being followed or reused. From its creation the file is held against another
// process's cleanup (HeldFolder::remove_unheld_file, recreate_exclusive_file): here by an advisory lock (flock) on
// its descriptor, on Windows by its handle, which shares nothing; once written it can stay held (close_holding)
// while others read it, until the hold goes.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/native_file.h"

namespace velmora::platform {

// A file held against removal by another process of the program while it is read (a package verified, then
// installed): its descriptor kept open with its advisory lock here, a handle sharing reading only (not writing, not
// deletion) on Windows. The hold ends when it goes.
class FileHold {
public:
    FileHold() = default;
    explicit FileHold(std::intptr_t native) : file_(native) { }

    bool holds() const { return file_.native() != core::NativeFile::NONE; }

private:
    core::NativeFile file_;
};

class ExclusiveFile {
public:
    // Throws std::system_error when the file cannot be created.
    static ExclusiveFile create(const std::filesystem::path& path);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    // Closes the file when still open; an error is then ignored.
    ~ExclusiveFile();

    // Writes every byte; throws std::system_error.
    void write(std::string_view bytes);
    // Forces what was written to the disk (fsync here, _commit, that is FlushFileBuffers, on Windows); throws
    // std::system_error.
    void sync();
    // Closes the file; throws std::system_error when the close reports an error. Idempotent.
    void close();
    // Ends the writing and keeps the file held, readable by others, until the hold goes. Throws
    // std::system_error when the file is closed already or cannot be held (on Windows it is opened again by its
    // path once closed: a file removed in that moment fails it).
    FileHold close_holding();

private:
    ExclusiveFile(int descriptor, std::filesystem::path path);
    int descriptor_ = -1;
    std::filesystem::path path_;
};

// Removes what stands at `path` (a file or a link, not followed) and creates the file anew, exclusively. Throws
// std::system_error, with std::errc::device_or_resource_busy when another process holds the file there.
ExclusiveFile recreate_exclusive_file(const std::filesystem::path& path);

} // namespace velmora::platform
