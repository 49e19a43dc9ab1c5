#include "platform/private_temp.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {

std::optional<std::filesystem::path> private_temp_folder(const std::filesystem::path& temp_root,
                                                         std::string_view prefix)
{
    const uid_t user = ::getuid();
    const std::filesystem::path folder = temp_root / (std::string(prefix) + "-" + std::to_string(user));
    // mkdir fails on an existing entry, link or not; what is there is then checked without following a link.
    ::mkdir(folder.c_str(), S_IRWXU);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) {
        return std::nullopt;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(folder.c_str(), S_IRWXU) != 0) {
        return std::nullopt;
    }
    return folder;
}

} // namespace velmora::platform
