#pragma once

// File helpers shared by every module: JSON read with or without a UTF-8 byte-order mark, UTF-8 text read and
// write, and the atomic write (a ".tmp" file beside the target, then renamed over it) that keeps a file from
// ever being left half-written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::core {

// Bytes of the file, or nothing when it cannot be read. The file is open for the read only, so a writer's rename
// over it is never held up for longer.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// UTF-8 text of the file with a leading byte-order mark removed, or nothing when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// JSON value of the file (byte-order mark accepted), or nothing when the file is missing, unreadable or not JSON.
// Keys keep the order of the file.
std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path);

// Writes `bytes` to "<path>.tmp" beside the target, forces it to disk and renames it over the target
// (core/atomic_write.h). Creates the parent folder when missing. Returns false (and leaves the target untouched)
// on any failure, a refused rename included.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Writes UTF-8 text without a byte-order mark, atomically.
bool write_text_file(const std::filesystem::path& path, std::string_view text);

// The ".tmp" path written before the rename.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

} // namespace velmora::core
