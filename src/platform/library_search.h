#pragma once

// Where a program looks for the libraries it loads by name. On Windows the default order reaches the current
// folder and the folders of PATH, where any user may leave a library named as one the program or a system
// component loads; both programs therefore restrict the search, first thing at their start, to the system's
// folder and the program's own folder (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_SYSTEM32 and
// LOAD_LIBRARY_SEARCH_APPLICATION_DIR). This machine's loader never looks in the current folder: nothing to do.

namespace velmora::platform {

// Restricts the search for the rest of the process's life; false when the system refused (nothing changed).
bool restrict_library_search();

} // namespace velmora::platform
