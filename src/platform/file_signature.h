#pragma once

// What tells whether a file changed since it was last read without reading it: its modification time in
// nanoseconds, its size and its file-system identifier (the inode here, the file index on Windows).
//
// A file system stamps times at its own granularity (a few milliseconds on Linux, two seconds on FAT), so two
// writes in the same tick that keep the size look alike by their modification time. `FileStatus` adds the time
// of the last status change, which every write, rename and rights change sets and no program can set back, and
// `unchanged_since_read` trusts an equal status only for a file whose last change was already settled when it
// was read: any later write then stamps a later time.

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

// The signature and the time of the last status change, in nanoseconds since the epoch.
struct FileStatus {
    FileSignature signature {};
    std::int64_t changed_ns = 0;

    bool operator==(const FileStatus&) const = default;
};

// How long after its last change a file's status is trusted to tell every later write: beyond the coarsest
// time granularity of the file systems the program meets.
inline constexpr double FILE_STATUS_SETTLED_SECONDS = 2.0;

// The signature of the file the path names (links followed); nothing when it cannot be examined.
std::optional<FileSignature> file_signature(const std::filesystem::path& file);

// The status of the file the path names (links followed); nothing when it cannot be examined.
std::optional<FileStatus> file_status(const std::filesystem::path& file);

// Whether a file, read after its status was `read` at `read_wall_s` (wall-clock seconds since the epoch), is
// surely unchanged now that its status is `now`: the same status, and a last change settled at the read.
bool unchanged_since_read(const FileStatus& read, double read_wall_s, const FileStatus& now);

} // namespace velmora::platform
