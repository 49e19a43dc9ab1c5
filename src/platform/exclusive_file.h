#pragma once

// A file made new for writing by the current account alone (O_CREAT | O_EXCL with mode 0600 here, CREATE_NEW
// with an owner-only security descriptor on Windows). Whatever already stands at the path, a link included,
// makes the creation fail instead of being followed or reused.

#include <filesystem>
#include <string_view>

namespace velmora::platform {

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

private:
    explicit ExclusiveFile(int descriptor);
    int descriptor_ = -1;
};

// Removes what stands at `path` (a file or a link, not followed) and creates the file anew, exclusively.
// Throws std::system_error.
ExclusiveFile recreate_exclusive_file(const std::filesystem::path& path);

} // namespace velmora::platform
