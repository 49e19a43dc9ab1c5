// restrict_library_search on this machine: the dynamic loader looks in the folders the program was linked with
// and the system's, never in the current folder, so there is nothing to restrict (library_search.h).

#include "platform/library_search.h"

namespace velmora::platform {

bool restrict_library_search()
{
    return true;
}

} // namespace velmora::platform
