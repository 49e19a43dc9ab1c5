#include "ui/shell/chat_timers.h"

#include <QObject>
#include <QTimer>

#include "core/exception_barrier.h"

namespace velmora::ui {

namespace {

class QtChatTimer final : public ChatTimer {
public:
    QtChatTimer(bool single_shot, std::function<void()> on_timeout)
    {
        timer_.setSingleShot(single_shot);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [fn = std::move(on_timeout)] {
            core::run_guarded("ChatTimer.timeout", fn);
        });
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class QtChatTimers final : public ChatTimers {
public:
    std::unique_ptr<ChatTimer> make(bool single_shot, std::function<void()> on_timeout) override
    {
        return std::make_unique<QtChatTimer>(single_shot, std::move(on_timeout));
    }
    void later(int ms, QObject* context, std::function<void()> fn) override
    {
        QTimer::singleShot(ms, context, [fn = std::move(fn)] { core::run_guarded("ChatTimers.later", fn); });
    }
};

} // namespace

std::shared_ptr<ChatTimers> qt_chat_timers()
{
    return std::make_shared<QtChatTimers>();
}

} // namespace velmora::ui
