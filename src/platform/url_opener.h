#pragma once

// Opening a web link in the session's default web browser (the shell's "open" verb on the target system, the
// link handed over as one argument, never through a command line). The desktop opener hands the link to the
// desktop session (QDesktopServices) and opens only http and https links; the recording stand-in
// (platform/desk/recorded_url_opener.h) keeps the links it is asked to open, with a failure that tests can set.

#include <functional>
#include <memory>
#include <string>

class QUrl;

namespace velmora::platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens `url` in the default web browser. Throws std::runtime_error when the browser cannot be started.
    // The caller decides which links may be opened.
    virtual void open_url(const std::string& url) = 0;
};

// Hands a parsed link to the desktop session; false when no browser could be started.
using DesktopOpen = std::function<bool(const QUrl& url)>;

// The opener the program uses: a link that is not a well-formed http or https address with a host is refused
// (std::runtime_error) without reaching the desktop; a link the desktop cannot open throws std::runtime_error.
// Call it on the GUI thread.
class DesktopUrlOpener final : public UrlOpener {
public:
    // Empty `open`: QDesktopServices::openUrl.
    explicit DesktopUrlOpener(DesktopOpen open = {});
    void open_url(const std::string& url) override;

private:
    DesktopOpen open_;
};

// The link opener the program gets by default: the desktop opener.
std::shared_ptr<UrlOpener> make_url_opener();

} // namespace velmora::platform
