#include "ui/hub/app_stylesheet.h"

#include <QStringList>

#include "counter/process/display_scale.h"
#include "ui/shell/palette.h"

namespace velmora::ui {

QString qt_stylesheet(double font_scale)
{
    // A scaled size as a style-sheet length.
    const auto px = [font_scale](double size) {
        return QStringLiteral("%1px").arg(counter::scaled_size(size, font_scale));
    };
    const auto colour = [](const char* text) { return QString::fromLatin1(text); };

    const QStringList rules{
        QStringLiteral("QWidget { font-family: \"Segoe UI\"; color: %1; }").arg(colour(C.text_dark)),
        QStringLiteral("QFrame#Card { background: %1; border: 1px solid %2; border-radius: %3; }")
            .arg(colour(C.card), colour(C.border), px(16)),
        QStringLiteral("QFrame#GreenCard { background: %1; border: 1px solid %2; border-radius: %3; }")
            .arg(colour(C.green_light), colour(C.green_border), px(16)),
        QStringLiteral("QFrame#BlueCard { background: %1; border: 1px solid %2; border-radius: %3; }")
            .arg(colour(C.blue_light), colour(C.blue_border), px(16)),
        QStringLiteral("QLabel#SectionTitle { font-size: %1; font-weight: 700; letter-spacing: 0.5px; color: %2; }")
            .arg(px(12), colour(C.text_med)),
        QStringLiteral("QLabel#HeaderTitle { font-size: %1; font-weight: 800; color: white; }").arg(px(18)),
        QStringLiteral("QPushButton { border: none; border-radius: %1; padding: %2 %3; font-weight: 800; }")
            .arg(px(12), px(8), px(12)),
        QStringLiteral("QPushButton#Like { background: %1; color: %2; border: 1px solid %3; }")
            .arg(colour(C.green_light), colour(C.green_med), colour(C.green_border)),
        QStringLiteral("QPushButton#Dislike { background: %1; color: %2; border: 1px solid %3; }")
            .arg(colour(C.red_light), colour(C.red_fg), colour(C.red_border)),
        QStringLiteral("QPushButton#ClosePill { background: rgba(255,255,255,0.18); color: white; "
                       "border-radius: %1; padding: %2 %3; font-weight: 800; }")
            .arg(px(12), px(5), px(9)),
        QStringLiteral("QPushButton#ClosePill:hover { background: rgba(255,255,255,0.28); }"),
        QStringLiteral("QCheckBox { spacing: %1; font-size: %2; color: %3; }")
            .arg(px(10), px(14), colour(C.text_dark)),
        QStringLiteral("QCheckBox::indicator { width: %1; height: %2; border-radius: %3; "
                       "border: 2px solid #cbd5e1; background: white; }")
            .arg(px(20), px(20), px(10)),
        QStringLiteral("QCheckBox::indicator:checked { border: 2px solid %1; background: %2; image: none; "
                       "border-radius: %3; }")
            .arg(colour(C.green_accent), colour(C.green_accent), px(10)),
        QStringLiteral("QScrollArea { border: none; background: transparent; }"),
    };
    return rules.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace velmora::ui
