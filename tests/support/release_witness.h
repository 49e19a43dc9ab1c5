#pragma once

// Which thread lets go of an object last: a witness captured in what a test hands to a worker records the thread
// that destroys it, so that a test tells the owner's own release from a worker ending after the owner, as the
// program's objects would then be destroyed off the main thread.

#include <memory>
#include <thread>
#include <utility>

#include "core/threads.h"

namespace velmora::testing {

// What a witness saw: set once it is destroyed, on the thread it names.
struct Released {
    core::Event event;
    std::thread::id on {};
};

class ReleaseWitness {
public:
    explicit ReleaseWitness(std::shared_ptr<Released> released) : released_(std::move(released)) { }
    ~ReleaseWitness()
    {
        released_->on = std::this_thread::get_id();
        released_->event.set();
    }
    ReleaseWitness(const ReleaseWitness&) = delete;
    ReleaseWitness& operator=(const ReleaseWitness&) = delete;

    // A witness to capture, reporting to `released`.
    static std::shared_ptr<const ReleaseWitness> reporting_to(std::shared_ptr<Released> released)
    {
        return std::make_shared<const ReleaseWitness>(std::move(released));
    }

private:
    std::shared_ptr<Released> released_;
};

} // namespace velmora::testing
