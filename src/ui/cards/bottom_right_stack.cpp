#include "ui/cards/bottom_right_stack.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "ui/shell/card_frame.h"
#include "ui/shell/glyph_button.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {

int stacked_top(int other_top, int card_height, int gap_px, int available_top)
{
    return std::max(available_top, other_top - card_height - gap_px);
}

QRect primary_available_geometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void show_bottom_right(QWidget& card, const counter::DisplayScale& scale, int margin_right, int margin_bottom,
    const QWidget* stack_above)
{
    card.adjustSize();
    const int width = std::clamp(card.width(), scale.s(BOTTOM_RIGHT_MIN_WIDTH), scale.s(BOTTOM_RIGHT_MAX_WIDTH));
    card.setFixedWidth(width);
    QLayout* layout = card.layout();
    if (layout != nullptr && layout->hasHeightForWidth()) {
        card.setFixedHeight(layout->totalHeightForWidth(width));
    } else {
        card.adjustSize();
    }
    const QRect geo = primary_available_geometry();
    card.move(geo.right() - card.width() - scale.s(margin_right), geo.bottom() - card.height() - scale.s(margin_bottom));
    if (stack_above != nullptr) {
        move_above(card, *stack_above, scale);
    }
    card.show();
}

void move_above(QWidget& card, const QWidget& other, const counter::DisplayScale& scale, int gap)
{
    card.move(card.x(), stacked_top(other.y(), card.height(), scale.s(gap), primary_available_geometry().top()));
}

CornerCardShell build_corner_card_shell(QWidget& window, const EligPalette& palette, const QString& title,
                                        const counter::DisplayScale& scale)
{
    const auto s = [&scale](double size) { return scale.s(size); };
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ShadowFrame(QStringLiteral("Card"));
    frame->setStyleSheet(QStringLiteral("QFrame#Card{background:%1;border:2px solid %2;border-radius:%3px;}")
                             .arg(colour(palette.bg), colour(palette.border))
                             .arg(s(18)));
    outer->addWidget(frame);

    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(s(16), s(12), s(16), s(14));
    lay->setSpacing(s(10));

    auto* header = new QHBoxLayout();
    header->addWidget(plain_label(QStringLiteral("⚕"),
        QStringLiteral("font-size:%1px;color:%2;").arg(s(20)).arg(colour(palette.dark))));
    header->addSpacing(s(6));
    header->addWidget(plain_label(title,
        QStringLiteral("font-size:%1px;font-weight:800;color:%2;").arg(s(16)).arg(colour(palette.dark))));
    header->addStretch(1);
    auto* close_button
        = glyph_button(QStringLiteral("✕"), QSize(s(32), s(28)),
                       QStringLiteral("background:transparent;color:%1;font-weight:900;border-radius:%2px;border:none;")
                           .arg(colour(palette.accent))
                           .arg(s(10)),
                       QStringLiteral("background:%1;").arg(QString::fromStdString(rgba(palette.accent, 0.12))));
    header->addWidget(close_button);
    lay->addLayout(header);
    return {lay, close_button};
}

} // namespace velmora::ui
