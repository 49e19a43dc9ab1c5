#pragma once

// What tells whether a file changed since it was last read without reading it: its modification time in
// nanoseconds, its size and its file-system identifier (the inode here, the file index on Windows).

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmora::platform {

struct FileSignature {
    std::int64_t modified_ns = 0;
    std::uint64_t size = 0;
    std::uint64_t file_id = 0;

    bool operator==(const FileSignature&) const = default;
};

// The signature of the file the path names (links followed); nothing when it cannot be examined.
std::optional<FileSignature> file_signature(const std::filesystem::path& file);

} // namespace velmora::platform
