#include "platform/win32/command_line.h"

#include "platform/win32/wide_text.h"

namespace velmora::platform::win32 {
namespace {

void append_quoted(std::wstring& line, const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each is doubled and the quote escaped.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Before the closing quote, trailing backslashes are doubled.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

std::wstring command_line(const std::vector<std::string>& arguments)
{
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += L' ';
        }
        append_quoted(line, widen(argument));
    }
    return line;
}

} // namespace velmora::platform::win32
