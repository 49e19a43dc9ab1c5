#pragma once

// An object shared with threads that nobody waits for (one-shot threads may still hold a share when their owner
// ends), destroyed on its owner's thread all the same: its last release, on whatever thread it happens, hands the
// object back to the owner, which waits a bounded time for it at its end and destroys it there. An object whose
// destruction reaches Qt objects must not go on another thread, least of all while the application goes.

#include <memory>
#include <mutex>
#include <utility>

#include "core/threads.h"

namespace velmora::core {

template <class Object> class ReturnedToOwner {
public:
    ReturnedToOwner() = default;
    // An object already handed back goes here; one still shared is left as destroy_within leaves it past its bound.
    ~ReturnedToOwner() { static_cast<void>(destroy_within(0.0)); }
    ReturnedToOwner(const ReturnedToOwner&) = delete;
    ReturnedToOwner& operator=(const ReturnedToOwner&) = delete;

    // Shares `object`: its last release hands it back to this owner instead of destroying it. Once per owner.
    std::shared_ptr<Object> share(std::unique_ptr<Object> object)
    {
        return std::shared_ptr<Object>(
            object.release(), [handback = handback_](Object* last) { handback->hand(std::unique_ptr<Object>(last)); });
    }

    // For the owner, its own share let go: waits at most `bound_seconds` for the last share to go, then destroys
    // the object on this thread and answers true. Past the bound, answers false: the object is left to the end of
    // the process, and the thread that lets go of it last keeps it until then instead of destroying it.
    bool destroy_within(double bound_seconds)
    {
        std::unique_ptr<Object> object = handback_->take(bound_seconds);
        const bool returned = object != nullptr;
        object.reset();
        return returned;
    }

private:
    struct Handback {
        void hand(std::unique_ptr<Object> last)
        {
            {
                const std::lock_guard lock(mutex);
                if (!given_up) {
                    object = std::move(last);
                    handed.set();
                    return;
                }
            }
            // The owner has gone on without it: held here, never destroyed under the end of the process.
            const Event process_end;
            for (;;) {
                process_end.wait();
            }
        }

        std::unique_ptr<Object> take(double bound_seconds)
        {
            handed.wait(bound_seconds);
            const std::lock_guard lock(mutex);
            given_up = object == nullptr;
            return std::move(object);
        }

        std::mutex mutex;
        Event handed;
        std::unique_ptr<Object> object;
        bool given_up = false;
    };

    const std::shared_ptr<Handback> handback_ = std::make_shared<Handback>();
};

} // namespace velmora::core
