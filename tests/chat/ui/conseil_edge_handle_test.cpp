#include "chat/ui/conseil_edge_handle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"

namespace velmora::ui {
namespace conseil_edge_handle_test {

int s09(double v)
{
    return counter::scaled_size(v, 0.9);
}

const QRect AREA(0, 0, 1920, 1040);

struct Handle {
    std::optional<long long> stored{};
    std::vector<int> saves;
    bool load_throws = false;
    ConseilEdgeHandle handle{ConseilEdgeHandleOptions{
        .scale = s09,
        .load_y =
            [this] {
                if (load_throws) {
                    throw std::runtime_error("not a number");
                }
                return stored;
            },
        .save_y = [this](int y) { saves.push_back(y); },
        .available_geometry = [] { return AREA; },
    }};

    void mouse(QEvent::Type type, int global_y, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF global(1900, global_y);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(5, 5), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(&handle, &event);
    }
};

TEST(ConseilEdgeHandle, DrawsAtTheDefaultScaleAsDesigned)
{
    Handle h;
    EXPECT_EQ(h.handle.size(), QSize(22, 120));
    const EdgeTabDrawing d = edge_tab_drawing(h.handle.size(), s09);
    EXPECT_EQ(d.r, QRect(0, 1, 21, 118));
    EXPECT_EQ(d.radius, 11);
    EXPECT_EQ(d.point_size, 7.0);
    EXPECT_EQ(d.badge, QRect(11, 3, 8, 8));
    EXPECT_EQ(edge_tab_drawing(QSize(24, 133), [](double v) { return counter::scaled_size(v, 1.2); }).point_size,
              10.0);
    EXPECT_NEAR(h.handle.windowOpacity(), 0.45, 0.01);
    EXPECT_EQ(h.handle.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(h.handle.toolTip(), "Conseil — assistant parapharmacie (cliquer pour ouvrir)");
}

TEST(ConseilEdgeHandle, ShowsAtTheSavedHeightElseTheDefaultElseCentredAndClamped)
{
    struct Case {
        std::optional<long long> stored;
        bool throws;
        std::optional<int> default_y;
        int y;
    };
    for (const Case& c : {Case{std::nullopt, false, std::nullopt, 460}, Case{std::nullopt, false, 200, 200},
                          Case{300, false, 200, 300}, Case{std::nullopt, true, 200, 200},
                          Case{5000, false, std::nullopt, 1039 - 120}, Case{std::nullopt, false, -40, 0}}) {
        Handle h;
        h.stored = c.stored;
        h.load_throws = c.throws;
        h.handle.show_on_edge(c.default_y);
        EXPECT_TRUE(h.handle.isVisible());
        EXPECT_EQ(h.handle.pos(), QPoint(1920 - 22, c.y)) << c.y;
    }
}

TEST(ConseilEdgeHandle, APressThatTravelsMoreThanFourPixelsIsASavedDragElseAClick)
{
    struct Case {
        std::vector<int> moves; // pointer y after the press at 500
        bool click;
        int final_y;
    };
    for (const Case& c : {Case{{}, true, 400}, Case{{503}, true, 403}, Case{{504}, true, 404}, Case{{505}, false, 405},
                          Case{{530, 500}, false, 400}, Case{{-200}, false, 0}, Case{{2000}, false, 1039 - 120}}) {
        Handle h;
        h.handle.show_on_edge(400);
        QSignalSpy clicked(&h.handle, &ConseilEdgeHandle::clicked);
        h.mouse(QEvent::MouseButtonPress, 500);
        for (int y : c.moves) {
            h.mouse(QEvent::MouseMove, y);
        }
        h.mouse(QEvent::MouseButtonRelease, c.moves.empty() ? 500 : c.moves.back());
        EXPECT_EQ(clicked.count(), c.click ? 1 : 0);
        EXPECT_EQ(h.handle.y(), c.final_y);
        EXPECT_EQ(h.saves, c.click ? std::vector<int>{} : std::vector<int>{c.final_y});
        EXPECT_EQ(h.handle.x(), 1920 - 22);
    }

    Handle right;
    right.handle.show_on_edge(400);
    QSignalSpy clicked(&right.handle, &ConseilEdgeHandle::clicked);
    right.mouse(QEvent::MouseButtonPress, 500, Qt::RightButton);
    right.mouse(QEvent::MouseButtonRelease, 500, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
}

TEST(ConseilEdgeHandle, OpacityRisesOnHoverAndStaysOpaqueDuringADrag)
{
    Handle h;
    h.handle.show_on_edge(400);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(1900, 405));
    QApplication::sendEvent(&h.handle, &enter);
    EXPECT_NEAR(h.handle.windowOpacity(), 1.0, 0.01);
    h.mouse(QEvent::MouseButtonPress, 500);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&h.handle, &leave);
    EXPECT_NEAR(h.handle.windowOpacity(), 1.0, 0.01);
    h.mouse(QEvent::MouseMove, 540);
    h.mouse(QEvent::MouseButtonRelease, 540);
    EXPECT_NEAR(h.handle.windowOpacity(), 0.45, 0.01);
}

} // namespace conseil_edge_handle_test
} // namespace velmora::ui
