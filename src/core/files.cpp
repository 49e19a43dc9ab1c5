/*
 * Reads files under a byte cap and hands writes to replace_file. The readers open a path through
 * RegularFileReader, take its size, then read a bounded number of bytes; an empty optional is
 * their one sign of failure. JSON reading builds on text reading, which builds on the whole-file
 * read, so the cap is enforced in one place for all three.
 */
#include "core/files.h"

#include "core/ascii.h"
#include "core/atomic_write.h"
#include "core/json_read.h"
#include "core/regular_file.h"

#include <limits>
#include <system_error>

namespace velmora::core {

namespace {

// The byte one past the cap: its arrival alone tells a file over the cap.
std::size_t with_one_byte_more(std::size_t max_bytes)
{
    // At the largest size_t the sum would wrap to 0 and the read would ask for nothing, so the cap
    // is kept as it is.
    return max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
}

} // namespace

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes)
{
    const auto file = RegularFileReader::open(path);
    if (!file) {
        return std::nullopt;
    }
    const auto size = file->size();
    if (!size || *size > max_bytes) {
        return std::nullopt;
    }
    auto bytes = file->read(0, with_one_byte_more(max_bytes));
    // The size was taken before the read and the file may have grown since: with a cap of 100, a
    // 101st byte refuses it.
    if (!bytes || bytes->size() > max_bytes) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<FileTail> read_file_tail(const std::filesystem::path& path, std::size_t max_bytes)
{
    const auto file = RegularFileReader::open(path);
    const auto size = file ? file->size() : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    if (*size <= max_bytes) {
        auto bytes = file->read(0, with_one_byte_more(max_bytes));
        if (!bytes || bytes->size() > max_bytes) {
            return std::nullopt;
        }
        return FileTail {.bytes = std::move(*bytes), .whole = true};
    }
    // The byte before the tail tells whether the tail starts a line.
    auto bytes = file->read(*size - max_bytes - 1, max_bytes + 1);
    if (!bytes) {
        return std::nullopt;
    }
    const std::size_t first_line = bytes->find('\n');
    // With "ab\ncd\n" and a cap of 3, the read starts at offset 2 and gives "\ncd\n"; dropping up
    // to the newline keeps "cd\n", a whole line that would be lost without the extra byte.
    bytes->erase(0, first_line == std::string::npos ? bytes->size() : first_line + 1);
    return FileTail {.bytes = std::move(*bytes), .whole = false};
}

std::optional<std::string> read_file_last_bytes(const std::filesystem::path& path, std::size_t max_bytes)
{
    const auto file = RegularFileReader::open(path);
    const auto size = file ? file->size() : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    // The subtraction runs only when the size exceeds the cap, as unsigned values would wrap
    // otherwise: 10 bytes with a cap of 4 start at offset 6.
    return file->read(*size > max_bytes ? *size - max_bytes : 0, max_bytes);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes)
{
    auto bytes = read_file_bytes(path, max_bytes);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(without_utf8_bom(*bytes));
}

std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path, std::size_t max_bytes)
{
    const auto text = read_text_file(path, max_bytes);
    if (!text) {
        return std::nullopt;
    }
    auto value = parse_ordered_json(*text);
    // A failed parse comes back as a discarded value; a file holding just null is valid JSON and
    // is returned.
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

bool write_file_atomic(const FileUnder& target, std::string_view bytes)
{
    return replace_file(target, bytes, system_write_steps(), InPlaceFallback::No).saved();
}

bool write_text_file(const FileUnder& target, std::string_view text)
{
    return write_file_atomic(target, text);
}

namespace unheld {

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ec;
    // A bare file name has an empty parent, which create_directories may report as an error.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return false;
        }
    }
    return replace_file(path, bytes, system_write_steps(), InPlaceFallback::No).saved();
}

} // namespace unheld

} // namespace velmora::core
