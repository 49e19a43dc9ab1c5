#pragma once

// The frame every counter card is built on: a QFrame carrying an object name (which gives it its look in the
// application style sheet, "Card" by default) and a soft drop shadow straight down. The shadow's sizes are
// fixed pixels, not scaled with the font.

#include <QFrame>
#include <QString>

namespace velmora::ui {

inline constexpr double SHADOW_BLUR_RADIUS = 28.0;
inline constexpr int SHADOW_OFFSET_X = 0;
inline constexpr int SHADOW_OFFSET_Y = 10;
// The dark text colour at alpha 38 of 255 (about 15 %).
struct Rgba {
    int red;
    int green;
    int blue;
    int alpha;
};
inline constexpr Rgba SHADOW_RGBA{15, 23, 42, 38};

class ShadowFrame : public QFrame {
    Q_OBJECT

public:
    explicit ShadowFrame(const QString& object_name = QStringLiteral("Card"), QWidget* parent = nullptr);
};

} // namespace velmora::ui
