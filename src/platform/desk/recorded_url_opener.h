#pragma once

// The link opener on the simulated desk: every link it is asked to open is recorded, with a failure that tests
// can set.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace velmora::platform {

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
