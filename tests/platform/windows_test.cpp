#include "platform/desk/desk_windows.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

#include "support/sim_desk.h"

namespace velmora::platform {
namespace windows_test {

using namespace std::chrono_literals;
using velmora::testing::SimDesk;

class DeskWindowSystemTest : public ::testing::Test {
protected:
    SimDesk sim_;
    DeskWindowSystem windows_{std::make_shared<const DeskSource>()};
};

TEST_F(DeskWindowSystemTest, TopLevelWindowsComeInZOrderVisibleOrNot)
{
    const auto billing = sim_.add_window({.title = "RarAzuvuv - Facturation",
                                          .class_name = "TFormFact",
                                          .pid = 1200,
                                          .rect = {100, 50, 1100, 850}});
    const auto hidden = sim_.add_window({.title = "", .class_name = "TApplication", .pid = 1200, .visible = false});
    ASSERT_TRUE(sim_.write());

    const auto tops = windows_.top_level_windows();
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[0].handle, billing);
    EXPECT_EQ(tops[0].title, "RarAzuvuv - Facturation");
    EXPECT_EQ(tops[0].class_name, "TFormFact");
    EXPECT_EQ(tops[0].pid, 1200u);
    EXPECT_EQ(tops[0].rect, (ScreenRect{100, 50, 1100, 850}));
    EXPECT_TRUE(tops[0].visible);
    EXPECT_EQ(tops[1].handle, hidden);
    EXPECT_FALSE(tops[1].visible);
}

TEST_F(DeskWindowSystemTest, DescendantsComeDepthFirstFromAWindowOrAControl)
{
    const auto top = sim_.add_window({.title = "w"});
    const auto panel = sim_.add_child(top, {.control_id = 100, .class_name = "TPanel"});
    const auto name = sim_.add_child(panel, {.control_id = 101, .class_name = "TEdit", .text = "DUPONT"});
    const auto inner = sim_.add_child(panel, {.control_id = 102, .class_name = "TPanel", .visible = false});
    const auto deep = sim_.add_child(inner, {.control_id = 103, .class_name = "TEdit"});
    const auto last = sim_.add_child(top, {.control_id = 200, .class_name = "TButton"});
    ASSERT_TRUE(sim_.write());

    const auto all = windows_.descendants(top);
    std::vector<WindowHandle> order;
    for (const auto& child : all) {
        order.push_back(child.handle);
    }
    EXPECT_EQ(order, (std::vector<WindowHandle>{panel, name, inner, deep, last}));
    EXPECT_EQ(all[2].control_id, 102);
    EXPECT_EQ(all[2].class_name, "TPanel");
    EXPECT_FALSE(all[2].visible);
    EXPECT_TRUE(all[3].visible) << "each control keeps its own visibility";

    const auto under_panel = windows_.descendants(panel);
    ASSERT_EQ(under_panel.size(), 3u);
    EXPECT_EQ(under_panel[2].handle, deep);
    EXPECT_TRUE(windows_.descendants(last).empty());
    EXPECT_TRUE(windows_.descendants(0xDEAD).empty());
}

TEST_F(DeskWindowSystemTest, TextsAreReadUnreadableOrGone)
{
    const auto top = sim_.add_window({.title = "RarAzuvuv"});
    const auto readable = sim_.add_child(top, {.control_id = 1, .text = "MARTIN\r\nJeanne"});
    const auto empty = sim_.add_child(top, {.control_id = 2, .text = ""});
    const auto elevated = sim_.add_child(top, {.control_id = 3, .text = "secret", .readable = false});
    const auto hung_top = sim_.add_window({.title = "Gelée", .hung = true});
    const auto hung_child = sim_.add_child(hung_top, {.control_id = 4, .text = "x"});
    ASSERT_TRUE(sim_.write());

    EXPECT_EQ(windows_.text(top, 150ms), WindowText::ok("RarAzuvuv"));
    EXPECT_EQ(windows_.text(readable, 150ms), WindowText::ok("MARTIN\r\nJeanne"));
    EXPECT_EQ(windows_.text(empty, 150ms), WindowText::ok(""));
    EXPECT_EQ(windows_.text(elevated, 150ms), WindowText::unreadable());
    EXPECT_EQ(windows_.text(hung_child, 150ms), WindowText::unreadable());
    EXPECT_EQ(windows_.text(hung_top, 150ms), WindowText::ok("Gelée")) << "a title is read without a message";
    EXPECT_EQ(windows_.text(0xDEAD, 150ms), WindowText::gone());
}

TEST_F(DeskWindowSystemTest, RewrittenDeskChangesTextsAndRemovesHandles)
{
    const auto top = sim_.add_window({.title = "w"});
    const auto field = sim_.add_child(top, {.control_id = 1, .text = "avant"});
    const auto other = sim_.add_window({.title = "other"});
    ASSERT_TRUE(sim_.write());
    EXPECT_TRUE(windows_.exists(field));
    ASSERT_TRUE(windows_.ping(top, 1000ms).has_value());

    sim_.set_text(field, "après");
    ASSERT_TRUE(sim_.write());
    EXPECT_EQ(windows_.text(field, 150ms), WindowText::ok("après"));

    sim_.remove(top);
    ASSERT_TRUE(sim_.write());
    EXPECT_FALSE(windows_.exists(top));
    EXPECT_FALSE(windows_.exists(field));
    EXPECT_TRUE(windows_.exists(other));
    EXPECT_EQ(windows_.text(field, 150ms), WindowText::gone());
    EXPECT_FALSE(windows_.ping(top, 1000ms).has_value());
}

TEST_F(DeskWindowSystemTest, HungWindowAnswersNoPing)
{
    const auto hung = sim_.add_window({.title = "w", .hung = true});
    const auto child = sim_.add_child(hung, {.control_id = 1});
    ASSERT_TRUE(sim_.write());
    EXPECT_TRUE(windows_.exists(hung));
    EXPECT_FALSE(windows_.ping(hung, 1000ms).has_value());
    EXPECT_FALSE(windows_.ping(child, 1000ms).has_value());
}

} // namespace
} // namespace velmora::platform
