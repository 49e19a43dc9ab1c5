// restrict_library_search on Windows (library_search.h): the system's folder and the program's own folder only,
// for every library loaded by name from now on, the current folder and the folders of PATH left out.

#include "platform/library_search.h"

#include <windows.h>

namespace velmora::platform {

bool restrict_library_search()
{
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR) != FALSE;
}

} // namespace velmora::platform
