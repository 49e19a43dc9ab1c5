// platform::remove_link_entry on this machine: the entry read without following it, unlinked when it is a link.

#include "platform/link_entry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {

bool remove_link_entry(const std::filesystem::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return false;
    }
    // unlink never follows a link.
    return ::unlink(path.c_str()) == 0;
}

} // namespace velmora::platform
