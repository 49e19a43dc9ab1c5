#include "ui/chat/ovela_mention_label.h"

#include <QLabel>

#include "counter/station/ai_mentions.h"

namespace velmora::ui {

QLabel* _mention_ia_label(const ChatPalette& palette, const ChatScale& scale)
{
    const auto px = [&scale](double size) { return QString::number(scale ? scale(size) : taille_brute(size)); };
    auto* label = new QLabel(QString::fromUtf8(counter::MENTION_IA_USAGE) + QStringLiteral(" ")
                             + QString::fromUtf8(counter::MENTION_IA_ERREURS));
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("MentionIA"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:") + couleur(palette, "muted") + QStringLiteral(";font-size:") + px(10)
                         + QStringLiteral("px;background:transparent;padding:0 ") + px(4) + QStringLiteral("px;"));
    return label;
}

} // namespace velmora::ui
