#pragma once

// What an owner lends to a thread that it does not wait for. Such a thread ends on its own, often after its owner
// is gone, and whatever it still holds then is released on it: the last share of the program's objects among
// them, whose Qt objects would then be destroyed off their thread while the application goes. So the thread holds
// the owner's callables through a `Lent`: it uses them under the lock, and the owner takes them back at its end,
// once the use in progress is over; the value then goes where the owner lets go of it, and the thread, when it
// comes back, finds nothing to use.

#include <mutex>
#include <optional>
#include <utility>

namespace velmora::core {

template <class Value> class Lent {
public:
    explicit Lent(Value value) : value_(std::move(value)) { }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

    // Calls `use` with the value under the lock and answers true; once the value is taken back, answers false
    // without calling. `use` must not take the value back itself.
    template <class Use> bool use(Use&& use)
    {
        const std::lock_guard lock(mutex_);
        if (!value_) {
            return false;
        }
        std::forward<Use>(use)(*value_);
        return true;
    }

    // Waits for the use in progress, then takes the value out: it is destroyed where the caller drops the answer.
    // Nothing once taken back.
    std::optional<Value> take_back()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<Value> value_;
};

} // namespace velmora::core
