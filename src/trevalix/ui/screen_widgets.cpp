#include "trevalix/ui/screen_widgets.h"

#include "ui/shell/message_boxes.h"

namespace velmora::trevalix::ui {

ScreenWidgets::ScreenWidgets(ScaleFunction scale, PosologieHostWidgets posologie)
    : scale_(std::move(scale))
    , posologie_host_(std::move(posologie))
    , stack_(scale_, {})
{
}

ScreenWidgets::~ScreenWidgets()
{
    close_qr();
    for (QMessageBox* box : {scan_refused_.data(), capture_refused_.data()}) {
        if (box != nullptr) {
            box->close();
        }
    }
}

namespace {

// The box in `open` says `text`, raised; or a new one opens there. Left open while the counter goes on: the sale
// does not wait for the pharmacist's OK.
void show_in_box(QPointer<QMessageBox>& open, const QString& title, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    if (QMessageBox* box = open.data()) {
        box->setText(shown);
        box->raise();
        return;
    }
    std::unique_ptr<QMessageBox> box
        = velmora::ui::make_plain_box(nullptr, QMessageBox::Warning, title, shown, QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    open = box.get();
    box.release()->show();
}

} // namespace

void ScreenWidgets::show_scan_refused(const std::string& text)
{
    show_in_box(scan_refused_, QStringLiteral("Velmora — ordonnance scannée"), text);
}

void ScreenWidgets::show_capture_refused(const std::string& text)
{
    show_in_box(capture_refused_, QStringLiteral("Velmora — ordonnances scannées"), text);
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

void ScreenWidgets::posologie_build(PosologieServices services)
{
    posologie_ = std::make_unique<PosologieController>(
        PosologieControllerOptions{.scale = scale_,
                                   .palette = {},
                                   .services = std::move(services),
                                   .neighbor_handle_getter = posologie_host_.neighbor_handle_getter,
                                   .start_worker = {},
                                   .run_printer_dialog = {}});
}

void ScreenWidgets::posologie_start()
{
    if (posologie_) {
        posologie_->start();
    }
}

void ScreenWidgets::posologie_hide()
{
    if (posologie_) {
        posologie_->hide();
    }
}

void ScreenWidgets::posologie_refresh(bool notify)
{
    if (posologie_) {
        posologie_->refresh(false, notify);
    }
}

void ScreenWidgets::posologie_reset()
{
    if (posologie_) {
        posologie_->reset();
    }
}

bool ScreenWidgets::posologie_panel_visible() const
{
    return posologie_ && posologie_->panel() != nullptr && posologie_->panel()->isVisible();
}

QWidget* ScreenWidgets::posologie_handle() const
{
    return posologie_ ? posologie_->handle() : nullptr;
}

} // namespace velmora::trevalix::ui
