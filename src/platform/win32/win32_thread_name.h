#pragma once

// Thread names for the system (SetThreadDescription, GetThreadDescription): a debugger, Process Explorer and the
// profilers show each thread the Windows side starts under its name. Both functions come with Windows 10 1607;
// on an older system the name is simply not given.

#include <string>
#include <string_view>

namespace velmora::platform::win32 {

// Names the calling thread; does nothing where the system has no thread names.
void name_this_thread(std::wstring_view name);

// The calling thread's name as the system holds it; empty when it has none.
std::wstring this_thread_name();

} // namespace velmora::platform::win32
