#include "trevalix/ui/posologie_edge_handle.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmora::trevalix::ui::posologie_edge_handle_test {

void mouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(widget.mapFromGlobal(global)), QPointF(global), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

bool near(QColor actual, QColor expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance && actual.alpha() > 200;
}

TEST(PosologieEdgeHandleTest, PaintsTheGradientTabAndTheBadgeOnlyWhenLit)
{
    PosologieEdgeHandle handle;
    EXPECT_EQ(handle.size(), QSize(24, 170));
    EXPECT_NEAR(handle.windowOpacity(), 0.45, 0.005);
    EXPECT_EQ(handle.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(handle.testAttribute(Qt::WA_ShowWithoutActivating));

    const QImage plain = handle.grab().toImage();
    EXPECT_TRUE(near(plain.pixelColor(11, 10), QColor("#2f8c80"))) << plain.pixelColor(11, 10).name().toStdString();
    EXPECT_TRUE(near(plain.pixelColor(11, 162), QColor("#3aa99a"))) << plain.pixelColor(11, 162).name().toStdString();
    EXPECT_EQ(plain.pixelColor(23, 85).alpha(), 0); // the column right of the tab stays transparent
    EXPECT_FALSE(near(plain.pixelColor(16, 7), QColor("#ef4444")));

    handle.set_badge(true);
    const QImage lit = handle.grab().toImage();
    EXPECT_TRUE(near(lit.pixelColor(16, 7), QColor("#ef4444"), 4)) << lit.pixelColor(16, 7).name().toStdString();
    EXPECT_EQ(lit.pixelColor(11, 162), plain.pixelColor(11, 162));

    PosologieEdgeHandle accent_only({}, {{"accent", "#000000"}});
    const QImage dark = accent_only.grab().toImage();
    EXPECT_TRUE(near(dark.pixelColor(11, 10), QColor("#2f8c80")));
    EXPECT_TRUE(near(dark.pixelColor(11, 162), QColor("#000000"), 20));
}

TEST(PosologieEdgeHandleTest, ShortPressIsAClickAndADragMovesSavesAndRests)
{
    std::vector<int> saved;
    PosologieEdgeHandle handle({}, {}, [&saved](int y) { saved.push_back(y); }, [] { return 100LL; });
    handle.show_on_edge(400);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(handle.pos(), QPoint(screen.right() - 23, 100)); // the stored y wins over the default
    QSignalSpy clicked(&handle, &PosologieEdgeHandle::clicked);

    const QPoint press = handle.mapToGlobal(QPoint(10, 50));
    mouse(handle, QEvent::MouseButtonPress, press, Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, press + QPoint(30, 4), Qt::LeftButton);
    EXPECT_EQ(handle.pos(), QPoint(screen.right() - 23, 104)); // follows, x unchanged
    mouse(handle, QEvent::MouseButtonRelease, press + QPoint(30, 4), Qt::NoButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(saved.empty());

    handle.setWindowOpacity(1.0);
    const QPoint again = handle.mapToGlobal(QPoint(10, 50));
    mouse(handle, QEvent::MouseButtonPress, again, Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, again + QPoint(0, 60), Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, again, Qt::LeftButton); // back where it began: still a drag
    mouse(handle, QEvent::MouseMove, again + QPoint(0, 20), Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&handle, &leave);
    EXPECT_DOUBLE_EQ(handle.windowOpacity(), 1.0); // a press in progress keeps it opaque
    mouse(handle, QEvent::MouseButtonRelease, again + QPoint(0, 20), Qt::NoButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(saved, std::vector<int>{124});
    EXPECT_NEAR(handle.windowOpacity(), 0.45, 0.005);
}

TEST(PosologieEdgeHandleTest, AFailingStoreFallsBackToTheDefaultThenTheCentre)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    PosologieEdgeHandle failing({}, {}, [](int) { throw std::runtime_error("disque plein"); },
                                []() -> std::optional<long long> { throw std::runtime_error("illisible"); });
    failing.show_on_edge(40);
    EXPECT_EQ(failing.y(), std::max(screen.top(), 40));
    failing.show_on_edge();
    EXPECT_EQ(failing.y(), screen.top() + (screen.height() - 170) / 2);

    const QPoint press = failing.mapToGlobal(QPoint(5, 5));
    mouse(failing, QEvent::MouseButtonPress, press, Qt::LeftButton);
    mouse(failing, QEvent::MouseMove, press + QPoint(0, 10), Qt::LeftButton);
    mouse(failing, QEvent::MouseButtonRelease, press + QPoint(0, 10), Qt::NoButton); // the save's error is swallowed
    EXPECT_NEAR(failing.windowOpacity(), 0.45, 0.005);
}

} // namespace velmora::trevalix::ui::posologie_edge_handle_test
