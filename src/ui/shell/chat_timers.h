#pragma once

// The timers of the chat panels (the waiting line's dots and steps, the delayed scroll), behind a small
// interface so that tests drive them on a manual clock instead of waiting. The program uses Qt's timers on the
// GUI thread.

#include <functional>
#include <memory>

class QObject;

namespace velmora::ui {

class ChatTimer {
public:
    virtual ~ChatTimer() = default;
    // (Re)starts the timer for `ms` milliseconds.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class ChatTimers {
public:
    virtual ~ChatTimers() = default;
    // A stopped timer calling `on_timeout` at each expiry (once per start when `single_shot`). Destroying it
    // stops it.
    virtual std::unique_ptr<ChatTimer> make(bool single_shot, std::function<void()> on_timeout) = 0;
    // Calls `fn` once, `ms` milliseconds from now, unless `context` is gone by then.
    virtual void later(int ms, QObject* context, std::function<void()> fn) = 0;
};

// Qt's timers.
std::shared_ptr<ChatTimers> qt_chat_timers();

} // namespace velmora::ui
