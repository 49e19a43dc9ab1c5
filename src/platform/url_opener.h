#pragma once

// Opening a web link in the session's default web browser (the shell's "open" verb on the target system, the
// link handed over as one argument, never through a command line). The program's opener on this machine hands
// the link to the desktop session and opens only http and https links (platform/qt/desktop_url_opener.h); the
// Windows side's is win32/win32_shell.h; the recording stand-in (platform/desk/recorded_url_opener.h) keeps the
// links it is asked to open, with a failure that tests can set.

#include <memory>
#include <string>

namespace velmora::platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens `url` in the default web browser. Throws std::runtime_error when the browser cannot be started.
    // The caller decides which links may be opened.
    virtual void open_url(const std::string& url) = 0;
};

// The link opener the program gets by default: the desktop opener.
std::shared_ptr<UrlOpener> make_url_opener();

} // namespace velmora::platform
