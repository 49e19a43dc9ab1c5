// Lines of text files on Windows end with a carriage return and a line feed (Notepad before Windows 10 1809
// shows a bare line feed as no break at all).

#include "platform/line_end.h"

namespace velmora::platform {

std::string_view native_line_end()
{
    return "\r\n";
}

} // namespace velmora::platform
