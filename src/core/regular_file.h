#pragma once

// A file from outside opened for reading only when it is a regular file. The open never waits: a named pipe without
// a writer, a device or a socket put where a file was expected is refused at once instead of holding the reader up.
// The kind is checked on what was opened, so a file swapped for a pipe between a look at its path and the open is
// refused too. The file stays open for the object's life only, so a writer's rename over it is not held up.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::core {

class RegularFileReader {
public:
    // Nothing when the path cannot be opened or does not lead to a regular file (a link to one is followed).
    static std::optional<RegularFileReader> open(const std::filesystem::path& path);

    RegularFileReader(RegularFileReader&& other) noexcept;
    RegularFileReader& operator=(RegularFileReader&& other) noexcept;
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;
    ~RegularFileReader();

    // The file's size now; nothing when it cannot be told.
    std::optional<std::uint64_t> size() const;

    // At most `max_bytes` bytes from `offset` on, fewer where the file ends; nothing when a read fails. The result
    // grows with what was read, a piece at a time, never to `max_bytes` at once.
    std::optional<std::string> read(std::uint64_t offset, std::size_t max_bytes) const;

private:
    explicit RegularFileReader(std::intptr_t handle) : handle_(handle) { }

    // The system's handle of the open file: a descriptor here, a HANDLE on Windows
    // (platform/win32/win32_regular_file.cpp); -1 for none.
    std::intptr_t handle_ = -1;
};

} // namespace velmora::core
