#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/hub/app_stylesheet.h"
#include "ui/shell/card_frame.h"

namespace velmora::ui {
namespace card_frame_test {

TEST(ShadowFrame, DefaultsToCardNameWithFixedDownwardShadowItOwns)
{
    ShadowFrame frame;
    EXPECT_EQ(frame.objectName(), "Card");
    EXPECT_EQ(frame.parentWidget(), nullptr);

    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(frame.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->parent(), &frame);
    EXPECT_DOUBLE_EQ(shadow->blurRadius(), 28.0);
    EXPECT_EQ(shadow->offset(), QPointF(0, 10));
    EXPECT_EQ(shadow->color(), QColor(15, 23, 42, 38));
}

TEST(ShadowFrame, TakesNameAndParentAndKeepsShadowUnscaledWhateverTheName)
{
    QWidget window;
    auto* frame = new ShadowFrame(QStringLiteral("GreenCard"), &window);
    EXPECT_EQ(frame->objectName(), "GreenCard");
    EXPECT_EQ(frame->parentWidget(), &window);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(frame->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_DOUBLE_EQ(shadow->blurRadius(), 28.0);
}

// The application rule paints a Card white; a frame-local QFrame#Card rule wins for that frame only.
TEST(ShadowFrame, LocalCardRuleOverridesApplicationRuleForThatFrameOnly)
{
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(qt_stylesheet(0.9));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new ShadowFrame();
    auto* tinted = new ShadowFrame();
    tinted->setStyleSheet(QStringLiteral("QFrame#Card { background: #fffbeb; border: 2px solid #fcd34d; }"));
    plain->setFixedSize(40, 40);
    tinted->setFixedSize(40, 40);
    layout->addWidget(plain);
    layout->addWidget(tinted);
    window.ensurePolished();
    plain->ensurePolished();
    tinted->ensurePolished();

    const QImage plain_image = plain->grab().toImage();
    const QImage tinted_image = tinted->grab().toImage();
    qApp->setStyleSheet(previous);

    EXPECT_EQ(plain_image.pixelColor(20, 20), QColor("#ffffff"));
    EXPECT_EQ(tinted_image.pixelColor(20, 20), QColor("#fffbeb"));
}

} // namespace
} // namespace velmora::ui
