#include "platform/win32/win32_shell.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/win32/command_line.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <shellapi.h>

namespace velmora::platform::win32 {
namespace {

// ShellExecuteExW of `verb` (nullptr: the default action) on `target`; false with the last error set when the
// shell refused.
bool shell_execute(const wchar_t* verb, const std::wstring& target)
{
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    // Returns once the shell has handed the target over; failures are reported here, not in a dialog.
    request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = verb;
    request.lpFile = target.c_str();
    request.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&request) != FALSE;
}

void run_verb(const wchar_t* verb, const std::string& path)
{
    if (!shell_execute(verb, widen(path))) {
        throw ShellError(last_error(verb == nullptr ? "ShellExecuteEx" : "ShellExecuteEx print").what());
    }
}

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

void Win32ShellFiles::open_default(const std::string& path)
{
    run_verb(nullptr, path);
}

void Win32ShellFiles::print(const std::string& path)
{
    run_verb(L"print", path);
}

void Win32ShellFiles::start_detached(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        throw ShellError("no program to start");
    }
    const auto program = program_to_start(arguments.front());
    if (!program) {
        throw ShellError("no such program in the Windows folders: " + arguments.front());
    }
    std::wstring line = command_line(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw ShellError(last_error("CreateProcess").what());
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

std::optional<std::filesystem::path> program_to_start(const std::string& program)
{
    std::filesystem::path named(widen(program));
    if (named.has_parent_path() || named.has_root_path()) {
        return named;
    }
    if (named.empty() || named == "." || named == "..") {
        return std::nullopt;
    }
    if (!named.has_extension()) {
        named += L".exe";
    }
    for (const auto folder_of : {GetWindowsDirectoryW, GetSystemDirectoryW}) {
        std::wstring folder(MAX_PATH, L'\0');
        folder.resize(folder_of(folder.data(), MAX_PATH));
        if (folder.empty()) {
            continue;
        }
        const std::filesystem::path candidate = std::filesystem::path(folder) / named;
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool is_browser_link(std::string_view url)
{
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) {
        return false;
    }
    const std::string scheme = lower(url.substr(0, separator));
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    const std::string_view rest = url.substr(separator + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty() || host == "[]") {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == '"' || c == 0x7F; });
}

void Win32UrlOpener::open_url(const std::string& url)
{
    if (!is_browser_link(url)) {
        throw std::runtime_error("not an http or https link: " + url);
    }
    if (!shell_execute(L"open", widen(url))) {
        throw std::runtime_error(last_error("ShellExecuteEx").what());
    }
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<ShellFiles> make_shell_files()
{
    return std::make_shared<win32::Win32ShellFiles>();
}

std::shared_ptr<UrlOpener> make_url_opener()
{
    return std::make_shared<win32::Win32UrlOpener>();
}

} // namespace velmora::platform
