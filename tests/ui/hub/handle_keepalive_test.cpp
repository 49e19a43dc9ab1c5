#include "ui/hub/handle_keepalive.h"

#include <climits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QEvent>
#include <QString>
#include <QtGlobal>
#include <QWidget>
#include <gtest/gtest.h>

namespace velmora::ui {
namespace handle_keepalive_test {

// ---- the decision -----------------------------------------------------------------------------------------

TEST(RectsIntersect, StrictOverlapOnly)
{
    const ScreenRect handle{100, 100, 20, 80};
    const struct {
        const char* name;
        ScreenRect other;
        bool expected;
    } cases[] = {
        {"same rectangle", handle, true},
        {"one pixel over the right edge", {119, 0, 50, 400}, true},
        {"sharing the right edge", {120, 0, 50, 400}, false},
        {"sharing the left edge", {50, 100, 50, 80}, false},
        {"one pixel over the left edge", {50, 100, 51, 80}, true},
        {"sharing the bottom edge", {100, 180, 20, 10}, false},
        {"touching at a corner", {120, 180, 10, 10}, false},
        {"inside", {105, 110, 2, 2}, true},
        {"empty rectangle inside still counts", {105, 110, 0, 0}, true},
        {"far away", {1000, 1000, 50, 50}, false},
        {"near the int limit", {INT_MAX - 5, 100, 10, 10}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rects_intersect(handle, c.other), c.expected) << c.name;
        EXPECT_EQ(rects_intersect(c.other, handle), c.expected) << c.name << " (swapped)";
    }
}

TEST(ComputeRaises, RaisesVisibleHandlesThatNothingElseCovers)
{
    // Identities only need to be distinct addresses.
    const int ids[6] = {};
    const auto window = [&](int id, bool visible, ScreenRect frame) {
        return std::optional<WindowState>(WindowState{&ids[id], visible, frame});
    };
    const auto chat = window(0, true, {1900, 100, 20, 80});
    const auto advice = window(1, true, {1900, 200, 20, 80});
    const auto hidden_handle = window(2, false, {1900, 300, 20, 80});
    const auto card_over_chat = window(3, true, {1700, 150, 201, 40});
    const auto card_beside_chat = window(3, true, {1700, 150, 200, 40});
    const auto hidden_card_over_both = window(4, false, {1800, 0, 200, 400});
    const auto panel_over_advice = window(5, true, {1910, 260, 100, 100});

    const struct {
        const char* name;
        std::vector<std::optional<WindowState>> handles;
        std::vector<std::optional<WindowState>> others;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"no handles", {}, {card_over_chat}, {}},
        {"only empty or hidden handles", {std::nullopt, hidden_handle}, {}, {}},
        {"nothing around", {chat, advice}, {}, {0, 1}},
        {"the handles among the others do not block each other", {chat, advice}, {chat, advice, hidden_handle},
         {0, 1}},
        {"a card one pixel over the chat handle", {chat, advice}, {card_over_chat}, {1}},
        {"a card sharing the chat handle's edge", {chat, advice}, {card_beside_chat}, {0, 1}},
        {"a hidden card does not block", {chat, advice}, {hidden_card_over_both}, {0, 1}},
        {"a panel over the advice handle", {chat, std::nullopt, advice}, {std::nullopt, panel_over_advice}, {0}},
        {"a hidden handle listed among the others still blocks nothing", {chat, hidden_handle}, {hidden_handle},
         {0}},
        {"a handle listed twice comes out twice", {chat, chat}, {}, {0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compute_raises(c.handles, c.others), c.expected) << c.name;
    }
}

// ---- the keeper on real widgets ---------------------------------------------------------------------------

// Counts the raises of the widgets it watches (QWidget::raise sends them a z-order change).
class RaiseCounter : public QObject {
public:
    int count(const QWidget* widget) const
    {
        const auto found = counts_.find(widget);
        return found == counts_.end() ? 0 : found->second;
    }
    void watch(QWidget& widget) { widget.installEventFilter(this); }
    void reset() { counts_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange) {
            ++counts_[watched];
        }
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};

// The offscreen platform warns at every raise of a window; those lines are dropped during the keeper's tests.
QtMessageHandler previous_message_handler = nullptr;

void drop_raise_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!message.contains(QStringLiteral("does not support raise()")) && previous_message_handler != nullptr) {
        previous_message_handler(type, context, message);
    }
}

class HandleKeepAliveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_message_handler = qInstallMessageHandler(drop_raise_warnings);
        // Far from anything other tests may leave on the screen.
        place(chat_, {9000, 100, 24, 90});
        place(advice_, {9000, 300, 24, 90});
        place(popup_, {8800, 120, 201, 40}); // one pixel over the chat handle
        for (QWidget* const widget : {&chat_, &advice_, &popup_}) {
            counter_.watch(*widget);
        }
        counter_.reset();
    }

    void TearDown() override { qInstallMessageHandler(previous_message_handler); }

    static void place(QWidget& widget, const QRect& frame)
    {
        widget.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        widget.setGeometry(frame);
        widget.show();
    }

    WidgetProvider handles() { return [this] { return std::vector<QWidget*>{&chat_, nullptr, &advice_}; }; }

    QWidget chat_;
    QWidget advice_;
    QWidget popup_;
    RaiseCounter counter_;
};

TEST_F(HandleKeepAliveTest, TickRaisesTheUncoveredHandlesAmongTheTopLevelWidgets)
{
    HandleKeepAlive keeper(handles());

    keeper.tick();
    EXPECT_EQ(counter_.count(&chat_), 0);
    EXPECT_EQ(counter_.count(&advice_), 1);
    EXPECT_EQ(counter_.count(&popup_), 0);

    popup_.hide();
    keeper.tick();
    EXPECT_EQ(counter_.count(&chat_), 1);
    EXPECT_EQ(counter_.count(&advice_), 2);
}

TEST_F(HandleKeepAliveTest, GateAndFailuresStopTheTickQuietly)
{
    bool open = false;
    const WidgetProvider no_others = [] { return std::vector<QWidget*>{}; };
    HandleKeepAlive gated(handles(), {.others = no_others, .gate = [&open] { return open; }});
    gated.tick();
    EXPECT_EQ(counter_.count(&advice_), 0);
    open = true;
    gated.tick();
    EXPECT_EQ(counter_.count(&advice_), 1);
    EXPECT_EQ(counter_.count(&chat_), 1); // no others: the popup does not count here

    HandleKeepAlive failing_gate(handles(), {.others = no_others, .gate = []() -> bool {
                                                 throw std::runtime_error("gate");
                                             }});
    EXPECT_NO_THROW(failing_gate.tick());
    HandleKeepAlive failing_others(handles(), {.others = []() -> std::vector<QWidget*> {
                                                   throw std::runtime_error("others");
                                               }});
    EXPECT_NO_THROW(failing_others.tick());
    HandleKeepAlive failing_handles([]() -> std::vector<QWidget*> { throw std::runtime_error("handles"); });
    EXPECT_NO_THROW(failing_handles.tick());
    EXPECT_EQ(counter_.count(&advice_), 1);
    EXPECT_EQ(counter_.count(&chat_), 1);
}

TEST_F(HandleKeepAliveTest, TimerIsCreatedStoppedWithWholeMilliseconds)
{
    HandleKeepAlive standard(handles());
    EXPECT_EQ(standard.interval_ms(), RAISE_INTERVAL_MS);
    EXPECT_FALSE(standard.active());

    HandleKeepAlive fractional(handles(), {.interval_ms = 1500.9});
    EXPECT_EQ(fractional.interval_ms(), 1500);
    fractional.start();
    EXPECT_TRUE(fractional.active());
    fractional.stop();
    EXPECT_FALSE(fractional.active());
    fractional.start();
    EXPECT_TRUE(fractional.active());
}

} // namespace
} // namespace velmora::ui
