#pragma once

// A file read while another program holds it open, for writing or even for deleting (on Windows: CreateFile
// with FILE_SHARE_READ, FILE_SHARE_WRITE and FILE_SHARE_DELETE, GetFileSize, ReadFile), without disturbing that
// program: the file is opened for reading only and closed before returning.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// The file's first `max_bytes` bytes (all of it when shorter). Nothing when it cannot be opened or read, or
// is not a regular file (a folder; a pipe or a device, refused at once, never waited on for a writer). Never
// throws but std::bad_alloc.
std::optional<std::string> read_shared_file(const std::filesystem::path& file, std::size_t max_bytes);

} // namespace velmora::platform
