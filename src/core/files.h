#pragma once

// File helpers shared by every module: JSON read with or without a UTF-8 byte-order mark, UTF-8 text read and
// write, and the atomic write (a fresh ".tmp" file beside the target, then renamed over it) that keeps a file from
// ever being left half-written. Every read is bounded: a file over its reader's cap is unreadable, and no more
// than the cap and one byte of it is ever read, whatever its size. Only regular files are read: a pipe, a device or
// a socket (or a link to one) is refused at once, without waiting for a writer (core/regular_file.h).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/file_under.h"

namespace velmora::core {

// The cap of a read that states none (4 MiB): the settings, lists, memories and records the program keeps are far
// smaller. A reader of larger files (an installer package, its log, a queue) states its own cap.
inline constexpr std::size_t FILE_READ_MAX_BYTES = std::size_t {4} << 20U;

// Bytes of the file, or nothing when it cannot be read, is not a regular file or holds more than `max_bytes`
// bytes. A file whose size is over the cap is refused before any read; a file growing meanwhile is read in pieces
// and given up once `max_bytes` + 1 bytes came. The file is open for the read only, so a writer's rename over it is
// never held up for longer.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path,
                                           std::size_t max_bytes = FILE_READ_MAX_BYTES);

// The end of a file of lines that may have grown past its reader's cap: `bytes` holds the whole file when it has at
// most the cap's bytes, else its last `max_bytes` bytes at most, from the first line that starts within them (the
// line cut by the cap is left out, and so are all the bytes when none starts there). `whole` tells which.
struct FileTail {
    std::string bytes;
    bool whole = true;
};

// The tail is read from the file's size less the cap onwards, never its start: the read stays within the cap and
// one byte whatever the file's size. Nothing when the file cannot be read or is not a regular file.
std::optional<FileTail> read_file_tail(const std::filesystem::path& path, std::size_t max_bytes);

// The last `max_bytes` bytes of the file as they are at the moment of the read (the whole file when smaller), cut
// anywhere, even inside a line or a character. Nothing when the file cannot be read or is not a regular file.
std::optional<std::string> read_file_last_bytes(const std::filesystem::path& path, std::size_t max_bytes);

// UTF-8 text of the file with a leading byte-order mark removed, or nothing when it cannot be read or holds more
// than `max_bytes` bytes (read_file_bytes).
std::optional<std::string> read_text_file(const std::filesystem::path& path,
                                          std::size_t max_bytes = FILE_READ_MAX_BYTES);

// JSON value of the file (byte-order mark accepted), or nothing when the file is missing, unreadable, over
// `max_bytes` bytes (read_file_bytes) or not JSON. Keys keep the order of the file.
std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path,
                                                     std::size_t max_bytes = FILE_READ_MAX_BYTES);

// Writes `bytes` to a fresh temporary file beside the target in its folder held from its root (core/file_under.h),
// forces it to disk and renames it over the target (core/atomic_write.h). The missing folders are made. Returns
// false (and leaves the target untouched) on any failure, a refused rename included.
bool write_file_atomic(const FileUnder& target, std::string_view bytes);

// Writes UTF-8 text without a byte-order mark, atomically.
bool write_text_file(const FileUnder& target, std::string_view text);

namespace unheld {

// The same by a path alone, the parent folders made as the path leads (the simulated desk's stand-ins, the tests).
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

} // namespace unheld

// The ".tmp" path written before the rename.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

} // namespace velmora::core
