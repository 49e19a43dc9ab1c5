#pragma once

// The session-end windows of the test program, found among the top-level windows by their class as another
// program finds them.

#include <vector>

#include <windows.h>

namespace velmora::platform::win32_test {

std::vector<HWND> session_windows();

} // namespace velmora::platform::win32_test
