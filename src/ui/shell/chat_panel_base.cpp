#include "ui/shell/chat_panel_base.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::ui {

ChatPanelBase::ChatPanelBase(ChatWaiting waiting, QWidget* parent)
    : QWidget(parent)
    , _timers(waiting.timers ? std::move(waiting.timers) : qt_chat_timers())
    , _scroll_delay_ms(waiting.scroll_delay_ms)
    , _thinking(_timers, waiting.steps, waiting.dots_period_ms, std::move(waiting.schedule))
    , _first_step(waiting.steps.empty() ? QString() : waiting.steps.front())
{
}

void ChatPanelBase::_insert_row(QWidget* row)
{
    _msg_lay->insertWidget(_msg_lay->count() - 1, row);
}

void ChatPanelBase::_scroll_to_bottom()
{
    _timers->later(_scroll_delay_ms, _scroll, [scroll = QPointer<QScrollArea>(_scroll)] {
        if (scroll != nullptr) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
    });
}

void ChatPanelBase::_on_send()
{
    const QString question = _input->text().trimmed();
    if (question.isEmpty()) {
        return;
    }
    _input->clear();
    _add_question(question);
    _set_busy(true);
    _show_thinking();
    Q_EMIT sendRequested(question);
}

void ChatPanelBase::_set_busy(bool busy)
{
    _input->setEnabled(!busy);
    _btn_send->setEnabled(!busy);
    if (!busy) {
        _input->setFocus();
    }
}

void ChatPanelBase::_show_thinking()
{
    auto* label = new QLabel(_first_step);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(_thinking_style());
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(label);
    lay->addStretch(1);
    _thinking_row = row;
    _insert_row(row);
    _scroll_to_bottom();
    _thinking.start(label);
}

void ChatPanelBase::_hide_thinking()
{
    _thinking.stop();
    if (_thinking_row != nullptr) {
        _thinking_row->setParent(nullptr);
        _thinking_row->deleteLater();
        _thinking_row = nullptr;
    }
}

} // namespace velmora::ui
