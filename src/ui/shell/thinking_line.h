#pragma once

// The animated "thinking" line both chats show while a question is in flight: a text that gains one to three
// dots every period and moves on to its next step at fixed delays. The timers change only the step index; the
// text changes at the next tick. The label is watched, so ticks after it is gone touch nothing.

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QString>

#include "ui/shell/chat_timers.h"

namespace velmora::ui {

class ThinkingLine {
public:
    // `steps` are the texts by index; `schedule` pairs a delay in milliseconds with the step it moves to.
    ThinkingLine(std::shared_ptr<ChatTimers> timers, std::vector<QString> steps, int dots_period_ms,
                 std::vector<std::pair<int, int>> schedule);

    // Starts animating `label` from the first step, no dots.
    void start(QLabel* label);
    // Stops every timer; the label keeps its last text.
    void stop();

    QLabel* label() const { return label_; }
    int step() const { return step_; }

private:
    void tick();

    std::shared_ptr<ChatTimers> timers_;
    std::vector<QString> steps_;
    int dots_period_ms_;
    std::vector<std::pair<int, int>> schedule_;
    QPointer<QLabel> label_;
    int dots_ = 0;
    int step_ = 0;
    std::unique_ptr<ChatTimer> dots_timer_;
    std::vector<std::unique_ptr<ChatTimer>> step_timers_;
};

} // namespace velmora::ui
