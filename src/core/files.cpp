#include "core/files.h"

#include "core/ascii.h"
#include "core/atomic_write.h"
#include "core/json_read.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <system_error>

namespace velmora::core {

namespace {

// The most bytes asked of the stream at a time: a file's string grows with what came, never to the cap at once.
constexpr std::size_t READ_PIECE_BYTES = std::size_t {64} << 10U;

// At most `limit` bytes of the stream, asked for a piece at a time; the stream's state tells how the read ended.
std::string read_up_to(std::istream& in, std::size_t limit)
{
    std::string bytes;
    while (bytes.size() < limit) {
        const std::size_t had = bytes.size();
        const std::size_t wanted = std::min(READ_PIECE_BYTES, limit - had);
        bytes.resize(had + wanted);
        in.read(bytes.data() + had, static_cast<std::streamsize>(wanted));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (!in) {
            break;
        }
    }
    return bytes;
}

} // namespace

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        return std::nullopt;
    }
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec && size > max_bytes) {
            return std::nullopt;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The last byte asked for is the one past the cap: its arrival alone tells a file over the cap.
    const std::size_t limit = max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
    const std::string bytes = read_up_to(in, limit);
    if (in.bad() || bytes.size() > max_bytes) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<FileTail> read_file_tail(const std::filesystem::path& path, std::size_t max_bytes)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    const std::uintmax_t size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 0;
    if (ec || size <= max_bytes) {
        auto bytes = read_file_bytes(path, max_bytes);
        if (!bytes) {
            return std::nullopt;
        }
        return FileTail {.bytes = std::move(*bytes), .whole = true};
    }
    std::ifstream in(path, std::ios::binary);
    // The byte before the tail tells whether the tail starts a line.
    in.seekg(static_cast<std::streamoff>(size - max_bytes - 1));
    if (!in) {
        return std::nullopt;
    }
    std::string bytes = read_up_to(in, max_bytes + 1);
    if (in.bad()) {
        return std::nullopt;
    }
    const std::size_t first_line = bytes.find('\n');
    bytes.erase(0, first_line == std::string::npos ? bytes.size() : first_line + 1);
    return FileTail {.bytes = std::move(bytes), .whole = false};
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
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return false;
        }
    }
    return replace_file(path, bytes, system_write_steps(), InPlaceFallback::No).saved();
}

bool write_text_file(const std::filesystem::path& path, std::string_view text)
{
    return write_file_atomic(path, text);
}

} // namespace velmora::core
