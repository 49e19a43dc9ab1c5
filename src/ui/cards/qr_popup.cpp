#include "ui/cards/qr_popup.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/cards/qr_image.h"
#include "ui/shell/glyph_button.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {

QrCodePopup::QrCodePopup(const QString& qr_text, const QString& caption, double font_scale, QWidget* parent)
    : QWidget(parent), _font_scale(font_scale)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_DeleteOnClose, true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QWidget#QrCard{background:white;border:3px solid #7c3aed;border-radius:14px;}"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("QrCard"));
    outer->addWidget(card);

    auto* body = new QVBoxLayout(card);
    body->setContentsMargins(_s(14), _s(8), _s(14), _s(12));

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("QR du coupon"), card);
    title->setObjectName(QStringLiteral("qr_title"));
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;color:#5b21b6;").arg(_s(14)));
    header->addWidget(title);
    header->addStretch(1);
    auto* close_button
        = glyph_button(QStringLiteral("✕"), QSize(_s(26), _s(24)),
                       QStringLiteral("background:transparent;color:#7c3aed;font-weight:900;border:none;"), {}, card);
    close_button->setObjectName(QStringLiteral("qr_close"));
    close_button->setFocusPolicy(Qt::NoFocus);
    header->addWidget(close_button);
    body->addLayout(header);

    auto* image = new QLabel(card);
    image->setObjectName(QStringLiteral("qr_image"));
    image->setAlignment(Qt::AlignCenter);
    if (const auto pixmap = detail::_qr_pixmap(qr_text, _s(QR_SIDE_PX))) {
        image->setPixmap(*pixmap);
    } else {
        image->setTextFormat(Qt::PlainText);
        image->setText(qr_text);
        image->setWordWrap(true);
    }
    body->addWidget(image);

    if (!caption.isEmpty()) {
        auto* caption_label = new QLabel(card_value(caption, CARD_SENTENCE_MAX_BYTES), card);
        caption_label->setObjectName(QStringLiteral("qr_caption"));
        caption_label->setTextFormat(Qt::PlainText);
        caption_label->setWordWrap(true);
        caption_label->setAlignment(Qt::AlignCenter);
        caption_label->setStyleSheet(QStringLiteral("font-size:%1px;color:#4c1d95;").arg(_s(12)));
        body->addWidget(caption_label);
    }

    connect(close_button, &QPushButton::clicked, this, &QWidget::close);

    // A child of the popup: destroyed with it, so it never fires on a dead popup.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("qr_timeout"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QWidget::close);
    timer->start(TIMEOUT_MS);
}

void QrCodePopup::show_left_of(const QWidget& widget)
{
    adjustSize();
    setFixedWidth(std::max(width(), _s(300)));
    adjustSize();
    const QRect geo = widget.frameGeometry();
    int x = geo.left() - width() - _s(10);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        x = std::max(screen->availableGeometry().left(), x);
    }
    move(x, geo.top());
    show();
}

void QrCodePopup::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void QrCodePopup::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    QWidget::closeEvent(event);
}

int QrCodePopup::_s(double size) const { return counter::scaled_size(size, _font_scale); }

} // namespace velmora::ui
