#pragma once

// The link opener of the program on this machine: the link is handed to the desktop session
// (QDesktopServices), and only http and https links are opened. make_url_opener (platform/url_opener.h) gives it.

#include <functional>

#include "platform/url_opener.h"

class QUrl;

namespace velmora::platform {

// Hands a parsed link to the desktop session; false when no browser could be started.
using DesktopOpen = std::function<bool(const QUrl& url)>;

// A link that is not a well-formed http or https address with a host is refused (std::runtime_error) without
// reaching the desktop; a link the desktop cannot open throws std::runtime_error. Call it on the GUI thread.
class DesktopUrlOpener final : public UrlOpener {
public:
    // Empty `open`: QDesktopServices::openUrl.
    explicit DesktopUrlOpener(DesktopOpen open = {});
    void open_url(const std::string& url) override;

private:
    DesktopOpen open_;
};

} // namespace velmora::platform
