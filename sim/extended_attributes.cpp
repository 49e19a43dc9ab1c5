#include "sim/extended_attributes.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

namespace velmora::sim {

namespace {

// Above any attribute's value a file system keeps (ext4: one block).
constexpr std::size_t VALUE_MAX_BYTES = std::size_t {64} << 10U;
constexpr std::size_t NAMES_MAX_BYTES = std::size_t {64} << 10U;

} // namespace

std::vector<std::pair<std::string, std::string>> extended_attribute_list(const std::filesystem::path& entry)
{
    std::string names(NAMES_MAX_BYTES, '\0');
    const ssize_t listed = ::llistxattr(entry.c_str(), names.data(), names.size());
    if (listed <= 0) {
        return {};
    }
    names.resize(static_cast<std::size_t>(listed));
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string value(VALUE_MAX_BYTES, '\0');
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        const ssize_t got = ::lgetxattr(entry.c_str(), name.c_str(), value.data(), value.size());
        attributes.emplace_back(std::move(name),
                                got > 0 ? value.substr(0, static_cast<std::size_t>(got)) : std::string());
    }
    return attributes;
}

std::string extended_attributes(const std::filesystem::path& entry)
{
    std::string attributes;
    for (const auto& [name, value] : extended_attribute_list(entry)) {
        attributes += name + "=" + value + "\n";
    }
    return attributes;
}

std::string modification_time_text(const std::filesystem::path& entry)
{
    struct stat status { };
    return ::lstat(entry.c_str(), &status) == 0 ? std::to_string(status.st_mtim.tv_sec) : std::string();
}

} // namespace velmora::sim
