#include "entretien/ui/edge_handle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>

#include "support/log_capture.h"

namespace velmora::entretien {
namespace edge_handle_test {

QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Sends one mouse event at a global position; the tab reads only global positions.
void mouse(QWidget& w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(global - w.pos()), QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

void press(QWidget& w, QPoint g, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, g, b, b);
}
void drag_to(QWidget& w, QPoint g)
{
    mouse(w, QEvent::MouseMove, g, Qt::NoButton, Qt::LeftButton);
}
void release(QWidget& w, QPoint g, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, g, b, Qt::NoButton);
}
void enter(QWidget& w)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(w.pos() + QPoint(5, 5)));
    QCoreApplication::sendEvent(&w, &event);
}
void leave(QWidget& w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &event);
}

constexpr double TOLERANCE = 0.01; // the window stores its opacity in 1/255 steps

struct Fixture {
    std::vector<int> saved{};
    EntretienEdgeHandle tab{{}, [this](int y) { saved.push_back(y); }};
    QSignalSpy clicks{&tab, &EntretienEdgeHandle::clicked};

    Fixture() { tab.show_on_edge(200.0); }
    QPoint grip() const { return tab.pos() + QPoint(10, 40); }
};

TEST(EntretienEdgeHandle, IsAnUnfocusableTopToolWindowOfTheUnscaledOrScaledSize)
{
    const EntretienEdgeHandle tab;
    EXPECT_EQ(tab.size(), QSize(24, 150));
    EXPECT_TRUE(tab.windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(tab.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(tab.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(tab.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tab.toolTip(), QStringLiteral("Entretiens — cliquer pour choisir"));
    EXPECT_NEAR(tab.windowOpacity(), 0.45, TOLERANCE);
    EXPECT_FALSE(tab.isVisible());

    const EntretienEdgeHandle scaled([](double v) { return static_cast<int>(std::lround(v * 0.9)); });
    EXPECT_EQ(scaled.size(), QSize(22, 135));
}

TEST(EntretienEdgeHandle, ShowOnEdgeStandsOnThePrimaryAreasRightEdgeCentredClampedOrTruncated)
{
    const QRect a = area();
    ASSERT_GE(a.height(), 400);
    EntretienEdgeHandle tab;
    tab.show_on_edge();
    EXPECT_TRUE(tab.isVisible());
    EXPECT_EQ(tab.pos(), QPoint(a.left() + a.width() - 24, a.top() + (a.height() - 150) / 2));
    tab.show_on_edge(a.top() + 100.9);
    EXPECT_EQ(tab.y(), a.top() + 100);
    tab.show_on_edge(a.top() - 500.0);
    EXPECT_EQ(tab.y(), a.top());
    tab.show_on_edge(a.top() + 100000.0);
    EXPECT_EQ(tab.y(), a.top() + a.height() - 1 - 150);
}

TEST(EntretienEdgeHandle, ShortTravelIsAClickThatMovesButSavesNothing)
{
    Fixture f;
    const QPoint start = f.grip();
    press(f.tab, start);
    drag_to(f.tab, start + QPoint(0, 3));
    EXPECT_EQ(f.tab.y(), 203); // follows from the first pixel
    release(f.tab, start + QPoint(0, 3));
    EXPECT_EQ(f.clicks.size(), 1);
    EXPECT_TRUE(f.saved.empty());
    EXPECT_EQ(f.tab.y(), 203);
}

TEST(EntretienEdgeHandle, DragBeyondFourPixelsSavesTheNewTopInsteadOfClickingAndRestsAgain)
{
    Fixture f;
    const QPoint start = f.grip();
    enter(f.tab);
    EXPECT_NEAR(f.tab.windowOpacity(), 1.0, TOLERANCE);
    press(f.tab, start);
    drag_to(f.tab, start + QPoint(0, -5));
    release(f.tab, start + QPoint(0, -5));
    EXPECT_EQ(f.clicks.size(), 0);
    EXPECT_EQ(f.saved, std::vector<int>{195});
    EXPECT_NEAR(f.tab.windowOpacity(), 0.45, TOLERANCE); // although the cursor is still over it

    // Out by 30 and back to the start: still a drag, saved where it started.
    press(f.tab, f.grip());
    drag_to(f.tab, f.grip() + QPoint(0, 30));
    drag_to(f.tab, f.grip() - QPoint(0, 30));
    release(f.tab, f.grip());
    EXPECT_EQ(f.clicks.size(), 0);
    EXPECT_EQ(f.saved, (std::vector<int>{195, 195}));
}

TEST(EntretienEdgeHandle, DragIsVerticalOnlyClampedToTheAreaAndStaysOpaqueOutsideTheTab)
{
    Fixture f;
    const QRect a = area();
    const int x = f.tab.x();
    const QPoint start = f.grip();
    press(f.tab, start);
    enter(f.tab);
    drag_to(f.tab, start + QPoint(-300, 20000));
    leave(f.tab);
    EXPECT_EQ(f.tab.x(), x);
    EXPECT_EQ(f.tab.y(), a.bottom() - 150);
    EXPECT_NEAR(f.tab.windowOpacity(), 1.0, TOLERANCE);
    drag_to(f.tab, start + QPoint(0, -20000));
    EXPECT_EQ(f.tab.y(), a.top());
    release(f.tab, start + QPoint(0, -20000));
    EXPECT_EQ(f.saved, std::vector<int>{a.top()});
    EXPECT_NEAR(f.tab.windowOpacity(), 0.45, TOLERANCE);

    // Without a press under way, leaving rests the tab.
    enter(f.tab);
    leave(f.tab);
    EXPECT_NEAR(f.tab.windowOpacity(), 0.45, TOLERANCE);
}

TEST(EntretienEdgeHandle, OtherButtonsNeitherMoveNorClick)
{
    Fixture f;
    const QPoint start = f.grip();
    press(f.tab, start, Qt::RightButton);
    mouse(f.tab, QEvent::MouseMove, start + QPoint(0, 40), Qt::NoButton, Qt::RightButton);
    release(f.tab, start + QPoint(0, 40), Qt::RightButton);
    EXPECT_EQ(f.tab.y(), 200);
    EXPECT_EQ(f.clicks.size(), 0);
    EXPECT_TRUE(f.saved.empty());
}

TEST(EntretienEdgeHandle, FailingSaveIsSwallowedSilentlyAndNoClickHandlerFailureEscapes)
{
    testing::LogCapture capture("velmora.entretien");
    EntretienEdgeHandle tab({}, [](int) { throw std::runtime_error("config.json verrouillé"); });
    tab.show_on_edge(200.0);
    const QPoint start = tab.pos() + QPoint(10, 40);
    press(tab, start);
    drag_to(tab, start + QPoint(0, 10));
    release(tab, start + QPoint(0, 10));
    EXPECT_EQ(tab.y(), 210);
    EXPECT_NEAR(tab.windowOpacity(), 0.45, TOLERANCE);
    EXPECT_TRUE(capture.lines().empty());

    // A slot of clicked that throws is caught at the tab and logged.
    QObject::connect(&tab, &EntretienEdgeHandle::clicked, [] { throw std::runtime_error("menu indisponible"); });
    press(tab, start);
    release(tab, start);
    const std::vector<std::string> warnings = capture.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("menu indisponible"), std::string::npos);
}

TEST(EntretienEdgeHandle, PaintsATealRoundedGradientShapeOnATransparentWindow)
{
    EntretienEdgeHandle tab;
    const QImage image = tab.grab().toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // rounded corner
    EXPECT_EQ(qAlpha(image.pixel(tab.width() - 1, 75)), 0); // the right column is left out
    const QColor top = image.pixelColor(3, 14);
    const QColor bottom = image.pixelColor(3, 140);
    // accent2 "#14b8a6" at the top, accent "#0d9488" at the bottom.
    EXPECT_NEAR(top.green(), 0xb8, 12);
    EXPECT_NEAR(bottom.green(), 0x94, 12);
    EXPECT_GT(top.green(), bottom.green());
    // White letters down the middle.
    int white = 0;
    for (int y = 0; y < tab.height(); ++y) {
        const QColor c = image.pixelColor(tab.width() / 2 - 1, y);
        white += (c.red() > 200 && c.green() > 200 && c.blue() > 200) ? 1 : 0;
    }
    EXPECT_GT(white, 9);
}

} // namespace edge_handle_test
} // namespace velmora::entretien
