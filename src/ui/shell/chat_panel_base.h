#pragma once

// What both chat panels share: the message column (rows go before its trailing stretch, each insertion scrolls to
// the end a little later), the question sent from the input, the busy state that locks the input while the
// server works, and the waiting line under the question. The panels build their widgets and hand the column,
// the input and the send button to the base. GUI thread only.

#include <memory>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/shell/chat_timers.h"
#include "ui/shell/thinking_line.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmora::ui {

// The waiting line and the delayed scroll of a panel.
struct ChatWaiting {
    // Empty: Qt's timers.
    std::shared_ptr<ChatTimers> timers{};
    // The waiting line's texts by step, its dots' period and its (delay in ms, step) schedule.
    std::vector<QString> steps{};
    int dots_period_ms = 0;
    std::vector<std::pair<int, int>> schedule{};
    int scroll_delay_ms = 0;
};

class ChatPanelBase : public QWidget {
    Q_OBJECT

public:
    // The waiting line's row, null while none is shown.
    QWidget* thinking_row() const { return _thinking_row; }

Q_SIGNALS:
    void sendRequested(const QString& question);

public Q_SLOTS:
    // Sends the trimmed input unless it is empty: the question's bubble, the busy state, the waiting line, then
    // sendRequested.
    void _on_send();

protected:
    ChatPanelBase(ChatWaiting waiting, QWidget* parent);

    // The question's bubble.
    virtual void _add_question(const QString& question) = 0;
    // The waiting line label's style sheet.
    virtual QString _thinking_style() const = 0;

    void _insert_row(QWidget* row);
    void _scroll_to_bottom();
    // Locks the input and the send button while busy; gives the input the focus back when done.
    void _set_busy(bool busy);
    void _show_thinking();
    void _hide_thinking();

    const std::shared_ptr<ChatTimers> _timers;
    const int _scroll_delay_ms;
    QPointer<QWidget> _thinking_row;
    ThinkingLine _thinking;
    // Set by the panel as it builds its widgets.
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _msg_lay = nullptr;
    QLineEdit* _input = nullptr;
    QToolButton* _btn_send = nullptr;

private:
    const QString _first_step;
};

} // namespace velmora::ui
