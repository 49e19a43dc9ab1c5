#pragma once

// Opening a web link in the session's default web browser (the shell's "open" verb on the target system, the
// link handed over as one argument, never through a command line). This machine has no such browser: its
// stand-in records the links it is asked to open, with a failure that tests can set.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens `url` in the default web browser. Throws std::runtime_error when the browser cannot be started.
    // The caller decides which links may be opened.
    virtual void open_url(const std::string& url) = 0;
};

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
