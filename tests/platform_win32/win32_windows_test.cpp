#include "platform/win32/win32_windows.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/win32/wide_text.h"

#include "fixture/fixture_layout.h"
#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_windows_test {

using namespace std::chrono_literals;
using win32_test::FixtureProcess;

WindowHandle handle_of(HWND window)
{
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

std::optional<TopLevelWindow> window_titled(const WindowSystem& windows, DWORD pid, const std::wstring& title)
{
    for (const TopLevelWindow& window : windows.top_level_windows()) {
        if (window.pid == pid && window.title == narrow(title)) {
            return window;
        }
    }
    return std::nullopt;
}

TEST(Win32WindowSystem, ReadsTheBillingWindowAndItsControlsAcrossProcesses)
{
    const FixtureProcess fixture;
    const Win32WindowSystem windows;
    const auto billing = window_titled(windows, fixture.pid(), fixture::BILLING_TITLE);
    ASSERT_TRUE(billing.has_value());
    EXPECT_EQ(billing->class_name, narrow(fixture::BILLING_CLASS));
    EXPECT_TRUE(billing->visible);
    EXPECT_EQ(billing->rect, (ScreenRect{fixture::BILLING_LEFT, fixture::BILLING_TOP,
                                         fixture::BILLING_LEFT + fixture::BILLING_WIDTH,
                                         fixture::BILLING_TOP + fixture::BILLING_HEIGHT}));
    EXPECT_EQ(windows.text(billing->handle, 500ms), WindowText::ok(narrow(fixture::BILLING_TITLE)));

    std::map<int, ChildWindow> by_id;
    for (const ChildWindow& child : windows.descendants(billing->handle)) {
        by_id.emplace(child.control_id, child);
    }
    ASSERT_TRUE(by_id.contains(fixture::PANEL_ID));
    const struct {
        int id;
        const wchar_t* text;
        bool visible;
    } controls[] = {
        {fixture::NOM_ID, fixture::NOM_TEXT, true},
        {fixture::PRENOM_ID, fixture::PRENOM_TEXT, true},
        {fixture::TOTAL_ID, fixture::TOTAL_TEXT, true},
        {fixture::LIBELLE_ID, fixture::LIBELLE_TEXT, true},
        {fixture::AGE_ID, L"54", false},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.id);
        ASSERT_TRUE(by_id.contains(control.id)) << "controls nested in the panel are found too";
        const ChildWindow& child = by_id.at(control.id);
        EXPECT_TRUE(child.class_name == "Edit" || child.class_name == "EDIT") << child.class_name;
        EXPECT_EQ(child.visible, control.visible);
        EXPECT_EQ(windows.text(child.handle, 500ms), WindowText::ok(narrow(control.text)));
    }
    const auto answered = windows.ping(billing->handle, 1000ms);
    ASSERT_TRUE(answered.has_value());
    EXPECT_LT(answered->count(), 1.0);
}

TEST(Win32WindowSystem, FindsTheDeliveryControlDialogByItsClassAndTitle)
{
    const FixtureProcess fixture({L"--dialog"});
    const Win32WindowSystem windows;
    const auto shown = window_titled(windows, fixture.pid(), fixture::DIALOG_TITLE);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->class_name, "#32770");
    EXPECT_TRUE(shown->visible);
}

TEST(Win32WindowSystem, AHungWindowCostsAtMostTheTimeOutAndAGoneOneIsSaidGone)
{
    FixtureProcess fixture({L"--hung"});
    const Win32WindowSystem windows;
    const auto billing = window_titled(windows, fixture.pid(), fixture::BILLING_TITLE);
    ASSERT_TRUE(billing.has_value()) << "the caption of a hung window is read without asking its thread";
    const auto children = windows.descendants(billing->handle);
    const auto nom = std::find_if(children.begin(), children.end(),
                                  [](const ChildWindow& child) { return child.control_id == fixture::NOM_ID; });
    ASSERT_NE(nom, children.end());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(windows.text(nom->handle, 300ms), WindowText::unreadable());
    EXPECT_FALSE(windows.ping(billing->handle, 300ms).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "two reads of 300 ms each";
    EXPECT_TRUE(windows.exists(nom->handle));

    fixture.end();
    EXPECT_FALSE(windows.exists(nom->handle));
    EXPECT_EQ(windows.text(nom->handle, 300ms), WindowText::gone());
    EXPECT_TRUE(windows.descendants(billing->handle).empty());
}

} // namespace win32_windows_test
} // namespace velmora::platform::win32
