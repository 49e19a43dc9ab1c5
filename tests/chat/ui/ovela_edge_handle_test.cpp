#include "chat/ui/ovela_edge_handle.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"

namespace velmora::ui {
namespace ovela_edge_handle_test {

const QRect AREA(0, 0, 1920, 1040);

ChatScale at_09()
{
    return [](double v) { return counter::scaled_size(v, 0.9); };
}

struct Handle {
    std::optional<long long> stored{};
    std::vector<int> saved{};
    bool read_fails = false;
    bool write_fails = false;
    OvelaEdgeHandle tab{EdgeHandleServices{
        .scale = at_09(),
        .load_y = [this]() -> std::optional<long long> {
            if (read_fails) {
                throw std::runtime_error("config illisible");
            }
            return stored;
        },
        .save_y = [this](int y) {
            saved.push_back(y);
            if (write_fails) {
                throw std::runtime_error("disque plein");
            }
        },
        .available_area = [] { return AREA; },
    }};

    void mouse(QEvent::Type type, Qt::MouseButton button, int global_y)
    {
        const QPointF global(tab.x() + 5, global_y);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, tab.mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&tab, &event);
    }
};

TEST(OvelaEdgeHandle, ItMeasures22By101AtTheDefaultScaleAndNeverTakesTheFocus)
{
    Handle h;
    EXPECT_EQ(h.tab.size(), QSize(22, 101));
    EXPECT_EQ(h.tab.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(h.tab.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(h.tab.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NEAR(h.tab.windowOpacity(), 0.45, 0.01);
}

TEST(OvelaEdgeHandle, ItStandsOnTheRightEdgeAtItsStoredOrCentredHeight)
{
    struct Case {
        std::optional<long long> stored;
        bool read_fails;
        int y;
    };
    for (const Case& c : {Case{std::nullopt, false, 469}, Case{5000, false, 938}, Case{-20, false, 0},
                          Case{300, false, 300}, Case{300, true, 469}}) {
        Handle h;
        h.stored = c.stored;
        h.read_fails = c.read_fails;
        h.tab.show_on_edge();
        EXPECT_EQ(h.tab.pos(), QPoint(1919 - 22 + 1, c.y)) << c.stored.value_or(-1);
        EXPECT_TRUE(h.tab.isVisible());
    }
    EXPECT_EQ(edge_handle_y(QRect(0, 10, 100, 50), 101, std::nullopt), 10);
}

TEST(OvelaEdgeHandle, AShortMoveIsAClickAndALongOneADragWhoseHeightIsStored)
{
    Handle h;
    h.tab.show_on_edge();
    QSignalSpy clicked(&h.tab, &OvelaEdgeHandle::clicked);

    h.mouse(QEvent::MouseButtonPress, Qt::LeftButton, 500);
    h.mouse(QEvent::MouseMove, Qt::LeftButton, 503);
    EXPECT_EQ(h.tab.y(), 472);
    h.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 503);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(h.saved.empty());

    h.mouse(QEvent::MouseButtonPress, Qt::LeftButton, 500);
    h.mouse(QEvent::MouseMove, Qt::LeftButton, 510);
    h.mouse(QEvent::MouseMove, Qt::LeftButton, 500);
    h.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 500);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(h.saved, std::vector<int>{472});

    h.mouse(QEvent::MouseButtonPress, Qt::LeftButton, 500);
    h.mouse(QEvent::MouseMove, Qt::LeftButton, -3000);
    EXPECT_EQ(h.tab.y(), 0);
    h.mouse(QEvent::MouseMove, Qt::LeftButton, 5000);
    EXPECT_EQ(h.tab.y(), 938);
    h.write_fails = true;
    h.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 5000);
    EXPECT_EQ(h.tab.y(), 938);
    EXPECT_EQ(h.saved.back(), 938);
    EXPECT_EQ(h.tab.x(), 1898);
}

TEST(OvelaEdgeHandle, TheRightButtonNeitherMovesNorClicks)
{
    Handle h;
    h.tab.show_on_edge();
    QSignalSpy clicked(&h.tab, &OvelaEdgeHandle::clicked);
    h.mouse(QEvent::MouseButtonPress, Qt::RightButton, 500);
    h.mouse(QEvent::MouseMove, Qt::RightButton, 600);
    h.mouse(QEvent::MouseButtonRelease, Qt::RightButton, 600);
    EXPECT_EQ(h.tab.y(), 469);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(h.saved.empty());
}

TEST(OvelaEdgeHandle, ADragKeepsItOpaqueUntilTheReleaseAndAClickUntilThePointerLeaves)
{
    Handle h;
    h.tab.show_on_edge();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(1903, 474));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&h.tab, &enter);
    EXPECT_NEAR(h.tab.windowOpacity(), 1.0, 0.01);
    h.mouse(QEvent::MouseButtonPress, Qt::LeftButton, 500);
    h.mouse(QEvent::MouseMove, Qt::LeftButton, 520);
    QCoreApplication::sendEvent(&h.tab, &leave);
    EXPECT_NEAR(h.tab.windowOpacity(), 1.0, 0.01);
    h.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 520);
    EXPECT_NEAR(h.tab.windowOpacity(), 0.45, 0.01);

    QCoreApplication::sendEvent(&h.tab, &enter);
    h.mouse(QEvent::MouseButtonPress, Qt::LeftButton, 500);
    h.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 500);
    EXPECT_NEAR(h.tab.windowOpacity(), 1.0, 0.01);
    QCoreApplication::sendEvent(&h.tab, &leave);
    EXPECT_NEAR(h.tab.windowOpacity(), 0.45, 0.01);
}

TEST(OvelaEdgeHandle, TheBadgeIsARedDotInTheTopRightCorner)
{
    Handle h;
    h.tab.set_badge(true);
    EXPECT_TRUE(h.tab.has_badge());
    const QImage with = h.tab.grab().toImage();
    EXPECT_EQ(with.pixelColor(21 - 8 - 2 + 4, 3 + 4), QColor(QStringLiteral("#ef4444")));
    h.tab.set_badge(false);
    EXPECT_NE(h.tab.grab().toImage().pixelColor(15, 7), QColor(QStringLiteral("#ef4444")));
}

} // namespace ovela_edge_handle_test
} // namespace velmora::ui
