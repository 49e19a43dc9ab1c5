#include "platform/trust_store.h"

#include <string>

namespace velmora::platform {

namespace {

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

} // namespace

core::TlsPolicy windows_root_store(const Desk& desk)
{
    if (auto roots = desk_path(desk, "windows_roots")) {
        return core::TlsPolicy::ca_bundle(roots->string());
    }
    return core::TlsPolicy::public_authorities();
}

std::optional<std::filesystem::path> authenticode_roots(const Desk& desk)
{
    return desk_path(desk, "authenticode_roots");
}

} // namespace velmora::platform
