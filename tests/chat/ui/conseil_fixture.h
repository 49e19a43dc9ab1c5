#pragma once

// Shared pieces of the advice chat tests: timers driven by hand on a manual millisecond clock.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include "ui/shell/chat_timers.h"

namespace velmora::testing {

// Timers that fire only when the test advances the clock, in the order of their expiries.
class ManualChatTimers final : public ui::ChatTimers {
public:
    std::unique_ptr<ui::ChatTimer> make(bool single_shot, std::function<void()> on_timeout) override
    {
        auto entry = std::make_shared<Entry>();
        entry->single_shot = single_shot;
        entry->fn = std::move(on_timeout);
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry, this);
    }
    void later(int ms, QObject* context, std::function<void()> fn) override
    {
        auto entry = std::make_shared<Entry>();
        entry->single_shot = true;
        entry->due = now_ + ms;
        entry->active = true;
        entry->fn = [guard = QPointer<QObject>(context), fn = std::move(fn)] {
            if (guard != nullptr) {
                fn();
            }
        };
        entries_.push_back(entry);
        ++later_calls;
    }

    // Moves the clock to now + ms, firing every expiry on the way in time order.
    void advance(int ms)
    {
        const long long end = now_ + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : entries_) {
                if (e->active && e->due <= end && (!next || e->due < next->due)) {
                    next = e;
                }
            }
            if (!next) {
                break;
            }
            now_ = next->due;
            if (next->single_shot) {
                next->active = false;
            } else {
                next->due += next->interval;
            }
            next->fn();
        }
        now_ = end;
    }
    long long now() const { return now_; }
    int active_count() const
    {
        return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
    }
    int later_calls = 0;

private:
    struct Entry {
        bool single_shot = false;
        bool active = false;
        long long due = 0;
        int interval = 0;
        std::function<void()> fn;
    };
    class Handle final : public ui::ChatTimer {
    public:
        Handle(std::shared_ptr<Entry> entry, ManualChatTimers* owner)
            : entry_(std::move(entry))
            , owner_(owner)
        {
        }
        ~Handle() override { entry_->active = false; }
        void start(int ms) override
        {
            entry_->interval = ms;
            entry_->due = owner_->now_ + ms;
            entry_->active = true;
        }
        void stop() override { entry_->active = false; }
        bool isActive() const override { return entry_->active; }

    private:
        std::shared_ptr<Entry> entry_;
        ManualChatTimers* owner_;
    };

    long long now_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace velmora::testing
