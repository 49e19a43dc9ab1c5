#include "platform/win32/quit_event.h"

namespace velmora::platform::win32 {

void ShutdownDone::report()
{
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    reported_.notify_all();
}

bool ShutdownDone::wait_for(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(mutex_);
    return reported_.wait_for(lock, bound, [this] { return done_; });
}

} // namespace velmora::platform::win32
