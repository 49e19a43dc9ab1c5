#include "platform/start_stop_notice.h"

#include <cwchar>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

namespace velmora::platform {
namespace win32_start_stop_notice_test {

// What the box showed, read by a hook on this thread's window procedures.
struct SeenBox {
    std::wstring title;
    std::wstring text;
    HWND box = nullptr;
    int shown = 0;
};

thread_local SeenBox* seen = nullptr;

std::wstring window_text(HWND window)
{
    std::wstring text(512, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_of(HWND window)
{
    std::wstring name(64, L'\0');
    name.resize(static_cast<std::size_t>(GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
    return name;
}

// Once the box has handled WM_INITDIALOG its texts are in place: read, then the box closed as its OK button would.
LRESULT CALLBACK on_window_event(int code, WPARAM wparam, LPARAM lparam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (code == HC_ACTION && seen != nullptr && call->message == WM_INITDIALOG && class_of(call->hwnd) == L"#32770"
        && call->hwnd != seen->box) {
        seen->box = call->hwnd;
        ++seen->shown;
        seen->title = window_text(call->hwnd);
        // The box's text is its one static control with a text (0xFFFF on Windows, another id under Wine).
        EnumChildWindows(
            call->hwnd,
            [](HWND child, LPARAM) -> BOOL {
                const std::wstring text = window_text(child);
                if (_wcsicmp(class_of(child).c_str(), L"Static") == 0 && !text.empty()) {
                    seen->text = text;
                }
                return TRUE;
            },
            0);
        PostMessageW(call->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(StartStopNotice, AMessageBoxShowsTheTitleAndTheTextInFullAndReturnsOnceClosed)
{
    SeenBox box;
    seen = &box;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, on_window_event, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    show_start_stopped("Velmora — démarrage impossible",
                       "Un dossier porte le nom du fichier de verrou C:\\ProgramData\\Velmora\\Hélène.lock");
    UnhookWindowsHookEx(hook);
    seen = nullptr;
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.title, L"Velmora \u2014 d\u00e9marrage impossible");
    EXPECT_EQ(box.text, L"Un dossier porte le nom du fichier de verrou C:\\ProgramData\\Velmora\\H\u00e9l\u00e8ne.lock");
}

} // namespace win32_start_stop_notice_test
} // namespace velmora::platform
