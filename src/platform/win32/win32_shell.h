#pragma once

// The Windows shell: a document's default action and "print" verb (ShellExecuteExW, no dialog on failure), a
// program started on its own from an argument vector (CreateProcessW, never waited for: Explorer with
// "/select,", a browser on a PDF), and web links handed to the default browser, http and https only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell_files.h"
#include "platform/url_opener.h"

namespace velmora::platform::win32 {

class Win32ShellFiles final : public ShellFiles {
public:
    void open_default(const std::string& path) override;
    void print(const std::string& path) override;
    void start_detached(const std::vector<std::string>& arguments) override;
};

// The program a detached start runs: a path with a folder as it stands; a bare name ("explorer") from the Windows
// folder or System32 only, ".exe" added when it has no extension, never from the current folder or the PATH.
// Nothing when neither folder holds it.
std::optional<std::filesystem::path> program_to_start(const std::string& program);

// Whether `url` is an http or https address with a host and no character that could end the argument.
bool is_browser_link(std::string_view url);

class Win32UrlOpener final : public UrlOpener {
public:
    // Throws std::runtime_error for a link that is not a browser link, or that the shell could not open.
    void open_url(const std::string& url) override;
};

} // namespace velmora::platform::win32
