#include "ui/selection/advice_item_card.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shell/palette.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {

namespace {


// Pen width and dot radius of the speech-bubble glyph: plain pixels, not scaled.
constexpr double GLYPH_PEN_WIDTH = 1.6;
constexpr double GLYPH_DOT_RADIUS = 1.3;

} // namespace

FeedbackItemCard::FeedbackItemCard(const QString& text, FeedbackItemCardOptions options, QWidget* parent)
    : QFrame(parent)
    , font_scale_(options.font_scale)
{
    setObjectName(options.is_blue ? QStringLiteral("BlueCard") : QStringLiteral("Card"));
    setCursor(Qt::PointingHandCursor);

    main_lay_ = new QVBoxLayout(this);
    main_lay_->setContentsMargins(_s(10), _s(5), _s(8), _s(5));
    main_lay_->setSpacing(_s(4));

    auto* top_row = new QHBoxLayout();
    top_row->setSpacing(_s(8));

    cb_ = new QCheckBox(this);
    cb_->setChecked(options.checked);
    cb_->setCursor(Qt::PointingHandCursor);
    top_row->addWidget(cb_, 0, Qt::AlignTop);

    auto* text_wrap = new QVBoxLayout();
    text_wrap->setSpacing(_s(1));
    // The title and subtitle are served texts (a product's name, an advice, an eligibility's reason): cut, plain,
    // whole in the tooltip when cut.
    auto* text_label = card_value_label(text, CARD_SENTENCE_MAX_BYTES, {}, true, this);
    text_label->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:750;").arg(_s(13)));
    text_wrap->addWidget(text_label);
    if (options.subtitle && !options.subtitle->isEmpty()) {
        auto* sub_label = new CardValueLabel(*options.subtitle, CARD_SENTENCE_MAX_BYTES, this, CARD_MAX_LINES);
        sub_label->setWordWrap(true);
        sub_label->setStyleSheet(
            QStringLiteral("font-size:%1px;color:%2;").arg(_s(11.5)).arg(colour(C.text_light)));
        text_wrap->addWidget(sub_label);
    }
    top_row->addLayout(text_wrap, 1);

    _btn_comment = new QPushButton(this);
    _btn_comment->setFixedSize(_s(26), _s(26));
    _btn_comment->setToolTip(QStringLiteral("Ajouter un commentaire"));
    _btn_comment->setCursor(Qt::PointingHandCursor);
    connect(_btn_comment, &QPushButton::clicked, this, [this] { _toggle_comment(); });
    top_row->addWidget(_btn_comment, 0, Qt::AlignTop);
    main_lay_->addLayout(top_row);

    _comment_area = new QPlainTextEdit(this);
    _comment_area->setPlaceholderText(QStringLiteral("Ajouter un commentaire sur ce conseil..."));
    _comment_area->setMaximumHeight(_s(72));
    _comment_area->setStyleSheet(
        QStringLiteral("QPlainTextEdit{border:1px solid %1;border-radius:%2px;padding:%3px;font-size:%4px;"
                       "font-weight:400;background:white;color:%5;}"
                       "QPlainTextEdit:focus{border-color:%6;}")
            .arg(colour(C.border))
            .arg(_s(8))
            .arg(_s(6))
            .arg(_s(12))
            .arg(colour(C.text_dark), colour(C.green_accent)));
    _comment_area->setVisible(false);
    connect(_comment_area, &QPlainTextEdit::textChanged, this, [this] { _on_comment_changed(); });
    main_lay_->addWidget(_comment_area);

    _comment_mention = new QLabel(QString::fromUtf8(MENTION_COMMENTAIRE), this);
    _comment_mention->setTextFormat(Qt::PlainText);
    _comment_mention->setWordWrap(true);
    _comment_mention->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:400;color:%2;").arg(_s(10)).arg(colour(C.text_light)));
    _comment_mention->setVisible(false);
    main_lay_->addWidget(_comment_mention);

    _set_comment_btn_style(false);
}

int FeedbackItemCard::_s(double size) const
{
    return counter::scaled_size(size, font_scale_);
}

QString FeedbackItemCard::get_comment() const
{
    return _comment_area->toPlainText().trimmed();
}

bool FeedbackItemCard::_has_comment() const
{
    return !get_comment().isEmpty();
}

void FeedbackItemCard::attach_rating_row(QWidget* row)
{
    if (row == nullptr) {
        return;
    }
    row->setParent(this);
    main_lay_->addWidget(row);
    rating_row_ = row;
}

void FeedbackItemCard::_toggle_comment()
{
    const bool open = !_comment_area->isVisible();
    _comment_area->setVisible(open);
    _comment_mention->setVisible(open);
    if (open) {
        _comment_area->setFocus();
    }
}

void FeedbackItemCard::_on_comment_changed()
{
    _set_comment_btn_style(_has_comment());
    update();
}

void FeedbackItemCard::_set_comment_btn_style(bool has_comment)
{
    if (has_comment) {
        _btn_comment->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:%3px;}"
                           "QPushButton:hover{background:%2;}")
                .arg(colour(C.green_light), colour(C.green_border))
                .arg(_s(16)));
    } else {
        _btn_comment->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;border:none;border-radius:%1px;}"
                           "QPushButton:hover{background:#f1f5f9;}")
                .arg(_s(16)));
    }
}

void FeedbackItemCard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);

    const QColor glyph_colour(colour(_has_comment() ? C.green_accent : C.text_light));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(glyph_colour, GLYPH_PEN_WIDTH, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    const QRectF button(_btn_comment->geometry());
    const double pad = _s(5);
    const double tail = _s(4);
    const QRectF bubble(button.left() + pad, button.top() + pad, button.width() - 2 * pad,
                        button.height() - 2 * pad - tail);
    const double radius = _s(3);
    painter.drawRoundedRect(bubble, radius, radius);

    const QPointF tail_start(bubble.left() + bubble.width() * 0.3, bubble.bottom());
    const QPointF tail_tip(tail_start.x() - _s(2), bubble.bottom() + tail);
    const QPointF tail_end(tail_start.x() + _s(5), bubble.bottom());
    const QPointF tail_points[] = {tail_start, tail_tip, tail_end};
    painter.drawPolyline(tail_points, 3);

    if (_has_comment()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(glyph_colour);
        const QPointF centre = bubble.center();
        for (const double offset : {-static_cast<double>(_s(4)), 0.0, static_cast<double>(_s(4))}) {
            painter.drawEllipse(QPointF(centre.x() + offset, centre.y()), GLYPH_DOT_RADIUS, GLYPH_DOT_RADIUS);
        }
    }
    painter.end();
}

void FeedbackItemCard::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (rating_row_ && rating_row_->geometry().contains(point)) {
        event->accept();
        return;
    }
    const bool on_button = _btn_comment->geometry().contains(point);
    const bool on_open_box = _comment_area->isVisible() && _comment_area->geometry().contains(point);
    if (!on_button && !on_open_box) {
        cb_->setChecked(!cb_->isChecked());
    }
    QFrame::mousePressEvent(event);
}

} // namespace velmora::ui
