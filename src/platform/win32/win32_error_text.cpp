// The system's words for its error codes on Windows (core/error_text.h): FormatMessageW's message in the system's
// language, as UTF-8 on one line, without the final full stop, so that it reads inside the program's sentences.
// Built into core's Windows build (win32/CMakeLists.txt), in place of core's posix_error_text.cpp.

#include <string>

#include "core/error_text.h"
#include "platform/win32/last_error.h"

namespace velmora::core {

std::string system_code_text(int code)
{
    std::string words;
    for (const char c : platform::win32::system_message(static_cast<unsigned long>(code))) {
        const bool blank = c == '\r' || c == '\n' || c == ' ';
        if (!blank || (!words.empty() && words.back() != ' ')) {
            words += blank ? ' ' : c;
        }
    }
    while (!words.empty() && (words.back() == '.' || words.back() == ' ')) {
        words.pop_back();
    }
    return words.empty() ? "erreur système n° " + std::to_string(code) : words;
}

} // namespace velmora::core
