#pragma once

// A file opened for reading while its writer may go on writing it and delete it (CreateFileW with
// FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING; GetFileSize, SetFilePointer, ReadFile;
// CloseHandle). Once open, its content stays readable through the handle after the file is deleted. Here: open,
// fstat and pread on a descriptor, which an unlink leaves readable (posix_shared_file_read.cpp); Windows:
// win32/win32_shared_file_read.cpp.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace velmora::platform {

// A failed call on a file: the system's error code, the call's name and the system's message.
class FileCallError : public std::runtime_error {
public:
    FileCallError(int code, std::string call, const std::string& message);
    int code() const noexcept { return code_; }
    const std::string& call() const noexcept { return call_; }

private:
    int code_;
    std::string call_;
};

class SharedReadFile {
public:
    // Throws FileCallError (call "CreateFileW") when the file cannot be opened or is not a regular file (a pipe or
    // a device is refused at once, never waited on for a writer).
    explicit SharedReadFile(const std::filesystem::path& path);
    ~SharedReadFile();
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;

    // The file's current size in bytes. Throws FileCallError ("GetFileSize").
    std::uint64_t size() const;
    // The file's bytes from the first one, at most the smaller of `size()` and `max_bytes`, read in pieces of at
    // most 1 MiB; fewer when the file became shorter. A caller that must tell a file over its cap reads one byte
    // more than the cap. A stop requested through `stop` ends the read between two pieces, with the bytes read so
    // far. Throws FileCallError ("ReadFile").
    std::string read_at_most(std::uint64_t max_bytes, const std::stop_token& stop = {}) const;

private:
    // The open descriptor here, the HANDLE on Windows; -1 (INVALID_HANDLE_VALUE) when none.
    std::intptr_t handle_ = -1;
};

} // namespace velmora::platform
