// entry_kind on a POSIX system: lstat, which never follows the last component's link.

#include <cerrno>

#include <sys/stat.h>

#include "core/entry_kind.h"

namespace velmora::core {

EntryKind entry_kind(const std::filesystem::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::missing : EntryKind::unreadable;
    }
    if (S_ISLNK(info.st_mode)) {
        return EntryKind::link;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::folder;
    }
    return S_ISREG(info.st_mode) ? EntryKind::regular : EntryKind::other;
}

} // namespace velmora::core
