#include "ui/chat/conseil_panel_parts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include "main/station/ai_mentions.h"

namespace velmora::ui {

namespace conseil_panel_parts_detail {

int px(const ChatScale& scale, double size)
{
    return scale ? scale(size) : taille_brute(size);
}

QWidget* bulle(const QString& text, bool is_user, const ChatScale& scale)
{
    const auto s = [&scale](double v) { return px(scale, v); };
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("ChatBubble"));
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(s(13), s(9), s(13), s(9));
    lay->setSpacing(s(7));
    auto* label = new QLabel(frame);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int big = s(16);
    const int small = s(5);
    if (is_user) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setStyleSheet(
            QStringLiteral("color: white; font-size: %1px; background: transparent;").arg(s(14)));
        frame->setStyleSheet(QStringLiteral("QFrame#ChatBubble { background: %1; border-top-left-radius: %2px; "
                                            "border-top-right-radius: %2px; border-bottom-left-radius: %2px; "
                                            "border-bottom-right-radius: %3px; }")
                                 .arg(couleur(CONSEIL, "accent"))
                                 .arg(big)
                                 .arg(small));
    } else {
        label->setTextFormat(Qt::RichText);
        label->setText(markdown_leger(text));
        label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                                 .arg(couleur(CONSEIL, "text"))
                                 .arg(s(14)));
        frame->setStyleSheet(QStringLiteral("QFrame#ChatBubble { background: #ffffff; border-top-left-radius: %1px; "
                                            "border-top-right-radius: %1px; border-bottom-left-radius: %2px; "
                                            "border-bottom-right-radius: %1px; }")
                                 .arg(big)
                                 .arg(small));
    }
    lay->addWidget(label);
    return frame;
}

QIcon icone(const QString& kind, int size, const QString& color)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpr = screen == nullptr ? 1.0 : screen->devicePixelRatio();
    const int side = std::max(1, static_cast<int>(std::lround(size * dpr)));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen{QColor(color)};
    pen.setWidthF(std::max(1.5, size / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double m = size * 0.22;
    const double e = size - m;
    if (kind == QLatin1String("close")) {
        p.drawLine(QPointF(m, m), QPointF(e, e));
        p.drawLine(QPointF(e, m), QPointF(m, e));
    } else if (kind == QLatin1String("refresh")) {
        p.drawArc(QRectF(m, m, e - m, e - m), 60 * 16, 280 * 16);
        p.drawLine(QPointF(e, m), QPointF(e, m + (e - m) * 0.35));
    } else if (kind == QLatin1String("plane")) {
        QPainterPath path;
        path.moveTo(m, m);
        path.lineTo(e, size / 2.0);
        path.lineTo(m, e);
        path.lineTo(m + (e - m) * 0.25, size / 2.0);
        path.closeSubpath();
        p.drawPath(path);
    }
    p.end();
    return QIcon(pixmap);
}

QLabel* mention(const ChatPalette& palette, const ChatScale& scale)
{
    auto* label = new QLabel(QString::fromUtf8(counter::MENTION_IA_USAGE) + QLatin1Char(' ')
                             + QString::fromUtf8(counter::MENTION_IA_ERREURS));
    label->setObjectName(QStringLiteral("MentionIA"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent; "
                                        "padding: 0px %3px;")
                             .arg(couleur(palette, "muted"))
                             .arg(px(scale, 10))
                             .arg(px(scale, 4)));
    return label;
}

} // namespace conseil_panel_parts_detail

QString markdown_leger(const QString& text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\''), QStringLiteral("&#x27;"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"),
                                         QRegularExpression::DotMatchesEverythingOption);
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

ConseilPanelParts completer_parts(ConseilPanelParts parts, const ChatScale& scale)
{
    if (!parts.bulle) {
        parts.bulle = [scale](const QString& text, bool is_user) {
            return conseil_panel_parts_detail::bulle(text, is_user, scale);
        };
    }
    if (!parts.icone) {
        parts.icone = conseil_panel_parts_detail::icone;
    }
    if (!parts.mention) {
        parts.mention = [scale](const ChatPalette& palette) {
            return conseil_panel_parts_detail::mention(palette, scale);
        };
    }
    return parts;
}

} // namespace velmora::ui
