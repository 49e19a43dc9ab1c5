#include "ui/shell/thinking_line.h"

namespace velmora::ui {

ThinkingLine::ThinkingLine(std::shared_ptr<ChatTimers> timers, std::vector<QString> steps, int dots_period_ms,
                           std::vector<std::pair<int, int>> schedule)
    : timers_(std::move(timers))
    , steps_(std::move(steps))
    , dots_period_ms_(dots_period_ms)
    , schedule_(std::move(schedule))
{
}

void ThinkingLine::start(QLabel* label)
{
    stop();
    label_ = label;
    dots_ = 0;
    step_ = 0;
    dots_timer_ = timers_->make(false, [this] { tick(); });
    dots_timer_->start(dots_period_ms_);
    for (const auto& [delay, step] : schedule_) {
        auto timer = timers_->make(true, [this, index = step] { step_ = index; });
        timer->start(delay);
        step_timers_.push_back(std::move(timer));
    }
}

void ThinkingLine::stop()
{
    for (const auto& timer : step_timers_) {
        timer->stop();
    }
    step_timers_.clear();
    if (dots_timer_) {
        dots_timer_->stop();
        dots_timer_.reset();
    }
}

void ThinkingLine::tick()
{
    dots_ = (dots_ + 1) % 4;
    if (label_ != nullptr && step_ >= 0 && static_cast<std::size_t>(step_) < steps_.size()) {
        label_->setText(steps_[static_cast<std::size_t>(step_)] + QString(dots_, QLatin1Char('.')));
    }
}

} // namespace velmora::ui
