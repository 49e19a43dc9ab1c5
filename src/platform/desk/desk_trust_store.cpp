#include "platform/desk/desk_trust_store.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/trust_store.h"

namespace velmora::platform {

namespace desk_trust_store_detail {

std::optional<std::filesystem::path> desk_path(const Desk& desk, const char* key)
{
    const nlohmann::json section = desk.section("trust_store");
    if (!section.is_object()) {
        return std::nullopt;
    }
    const auto found = section.find(key);
    if (found == section.end() || !found->is_string() || found->get<std::string>().empty()) {
        return std::nullopt;
    }
    std::filesystem::path path(found->get<std::string>());
    if (path.is_relative() && desk.file) {
        path = desk.file->parent_path() / path;
    }
    return path;
}

} // namespace desk_trust_store_detail

std::optional<std::string> desk_root_certificates(const Desk& desk)
{
    const auto path = desk_trust_store_detail::desk_path(desk, "windows_roots");
    if (!path) {
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    std::error_code asked;
    if (!in || std::filesystem::is_directory(*path, asked)) {
        throw std::runtime_error("the root store " + path->string() + " cannot be read");
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::filesystem::path> authenticode_roots(const Desk& desk)
{
    return desk_trust_store_detail::desk_path(desk, "authenticode_roots");
}

std::optional<std::string> machine_root_certificates()
{
    return desk_root_certificates(*DeskSource().current());
}

} // namespace velmora::platform
