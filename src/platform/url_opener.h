#pragma once

// Opening a web link in the session's default web browser (the shell's "open" verb on the target system, the
// link handed over as one argument, never through a command line). The desktop opener hands the link to the
// desktop session (QDesktopServices) and opens only http and https links; the recording stand-in keeps the
// links it is asked to open, with a failure that tests can set.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The stand-in: every call is recorded, in order. Thread-safe.
class RecordedUrlOpener final : public UrlOpener {
public:
    void open_url(const std::string& url) override;

    // The links asked for so far, failed calls included, oldest first.
    std::vector<std::string> opened() const;
    // Makes every later call throw std::runtime_error with `message`; nothing (std::nullopt) makes them succeed.
    void set_failure(std::optional<std::string> message);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_{};
    std::optional<std::string> failure_{};
};

} // namespace velmora::platform
