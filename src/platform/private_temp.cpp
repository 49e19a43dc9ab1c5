#include "platform/private_temp.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "core/utf8_path.h"

namespace velmora::platform {

namespace {

// mkdtemp's six random characters.
constexpr std::size_t MKDTEMP_CHARACTERS = 6;

// "<prefix>-<user id>".
std::string own_name(std::string_view prefix, uid_t user)
{
    return std::string(prefix) + "-" + std::to_string(user);
}

// The entry at `folder` when it is a real folder (never through a link) of the user's, closed to others.
bool is_own_private_folder(const std::filesystem::path& folder, uid_t user)
{
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) {
        return false;
    }
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::chmod(folder.c_str(), S_IRWXU) == 0;
}

// An earlier folder of the user's named "<base>-<six characters>". Every such name is examined (one lstat each):
// however many another user plants, the earlier folder is found, and no run leaves a folder of its own behind.
std::optional<std::filesystem::path> earlier_folder(const std::filesystem::path& temp_root, const std::string& base,
                                                    uid_t user)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(temp_root, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = core::utf8_of_path(entry->path().filename());
        if (name.size() != base.size() + 1 + MKDTEMP_CHARACTERS || !name.starts_with(base + "-")) {
            continue;
        }
        if (is_own_private_folder(entry->path(), user)) {
            return entry->path();
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> account_temp_root()
{
    std::error_code error;
    auto root = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::nullopt;
    }
    return root;
}

std::optional<std::filesystem::path> existing_private_temp_folder(const std::filesystem::path& temp_root,
                                                                  std::string_view prefix)
{
    const uid_t user = ::getuid();
    const std::string base = own_name(prefix, user);
    const std::filesystem::path folder = temp_root / core::path_from_utf8(base);
    if (is_own_private_folder(folder, user)) {
        return folder;
    }
    return earlier_folder(temp_root, base, user);
}

std::optional<std::filesystem::path> private_temp_folder(const std::filesystem::path& temp_root,
                                                         std::string_view prefix)
{
    const std::filesystem::path folder = temp_root / core::path_from_utf8(own_name(prefix, ::getuid()));
    // mkdir fails on an existing entry, link or not; what is there is then checked without following a link.
    ::mkdir(folder.c_str(), S_IRWXU);
    if (auto found = existing_private_temp_folder(temp_root, prefix)) {
        return found;
    }
    std::string fresh = folder.native() + "-XXXXXX";
    if (::mkdtemp(fresh.data()) == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(fresh);
}

} // namespace velmora::platform
