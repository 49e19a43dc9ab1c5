#include "platform/desk/recorded_url_opener.h"

#include <stdexcept>
#include <utility>

namespace velmora::platform {

void RecordedUrlOpener::open_url(const std::string& url)
{
    std::optional<std::string> failure;
    {
        const std::lock_guard lock(mutex_);
        opened_.push_back(url);
        failure = failure_;
    }
    if (failure) {
        throw std::runtime_error(*failure);
    }
}

std::vector<std::string> RecordedUrlOpener::opened() const
{
    const std::lock_guard lock(mutex_);
    return opened_;
}

void RecordedUrlOpener::set_failure(std::optional<std::string> message)
{
    const std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

} // namespace velmora::platform
