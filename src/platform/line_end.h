#pragma once

// The end of a line in a text file written for people to open on this machine ("\r\n" on Windows, "\n" here).

#include <string_view>

namespace velmora::platform {

std::string_view native_line_end();

} // namespace velmora::platform
