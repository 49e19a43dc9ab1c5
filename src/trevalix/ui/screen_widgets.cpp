#include "trevalix/ui/screen_widgets.h"

namespace velmora::trevalix::ui {

ScreenWidgets::ScreenWidgets(ScaleFunction scale)
    : scale_(std::move(scale))
    , stack_(scale_, {})
{
}

ScreenWidgets::~ScreenWidgets()
{
    close_qr();
}

void ScreenWidgets::show_alert(const nlohmann::json& alert, std::function<void()> on_closed)
{
    OrdoAlertCard* card = stack_.show_alert(alert);
    if (on_closed) {
        QObject::connect(card, &OrdoAlertCard::closed, card, [on_closed = std::move(on_closed)] { on_closed(); });
    }
}

void ScreenWidgets::close_all_alerts()
{
    stack_.close_all();
}

std::vector<CardBox> ScreenWidgets::alert_cards() const
{
    std::vector<CardBox> boxes;
    for (const OrdoAlertCard* card : stack_.cards()) {
        boxes.push_back({card->isVisible(), card->y(), card->height()});
    }
    return boxes;
}

void ScreenWidgets::set_feedback_handler(FeedbackHandler on_feedback)
{
    stack_.set_feedback(std::move(on_feedback));
}

void ScreenWidgets::open_qr(const QrNotice& notice, std::function<void(bool clicked)> on_closed)
{
    close_qr();
    auto* widget = new QrNoticeWidget(notice, scale_);
    auto clicked = std::make_shared<bool>(false);
    QObject::connect(widget, &QrNoticeWidget::closeClicked, widget, [clicked] { *clicked = true; });
    QObject::connect(widget, &QrNoticeWidget::closed, widget, [clicked, on_closed = std::move(on_closed)] {
        if (on_closed) {
            on_closed(*clicked);
        }
    });
    qr_ = widget;
    widget->place();
    widget->show();
}

void ScreenWidgets::close_qr()
{
    if (QrNoticeWidget* widget = qr_.data()) {
        qr_.clear();
        widget->fermer();
    }
}

bool ScreenWidgets::qr_open() const
{
    return qr_ && !qr_->is_closed();
}

void ScreenWidgets::place_qr(std::optional<int> floor)
{
    if (qr_open()) {
        qr_->place(floor);
    }
}

} // namespace velmora::trevalix::ui
