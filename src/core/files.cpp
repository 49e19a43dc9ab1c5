#include "core/files.h"

#include "core/ascii.h"
#include "core/atomic_write.h"
#include "core/json_read.h"

#include <fstream>
#include <system_error>

namespace velmora::core {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path)
{
    auto bytes = read_file_bytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(without_utf8_bom(*bytes));
}

std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path)
{
    const auto text = read_text_file(path);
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
