#include "platform/win32/win32_windows.h"

#include <algorithm>

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// The longest class name Windows keeps.
constexpr int CLASS_NAME_MAX = 256;

HWND hwnd_of(WindowHandle handle)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

WindowHandle handle_of(HWND window)
{
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

std::string class_name_of(HWND window)
{
    wchar_t buffer[CLASS_NAME_MAX] = {};
    const int length = GetClassNameW(window, buffer, CLASS_NAME_MAX);
    return narrow(std::wstring_view(buffer, static_cast<std::size_t>(std::max(length, 0))));
}

// The caption Windows keeps for a top-level window: read without sending a message to its thread.
std::string caption_of(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return narrow(text);
}

UINT remaining_ms(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<UINT>(std::max<long long>(left, 1));
}

BOOL CALLBACK collect_handle(HWND window, LPARAM gathered)
{
    reinterpret_cast<std::vector<HWND>*>(gathered)->push_back(window);
    return TRUE;
}

} // namespace

std::vector<TopLevelWindow> Win32WindowSystem::top_level_windows() const
{
    std::vector<HWND> handles;
    EnumWindows(collect_handle, reinterpret_cast<LPARAM>(&handles));
    std::vector<TopLevelWindow> windows;
    windows.reserve(handles.size());
    for (const HWND window : handles) {
        TopLevelWindow entry;
        entry.handle = handle_of(window);
        entry.title = caption_of(window);
        entry.class_name = class_name_of(window);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        entry.pid = pid;
        RECT rect{};
        if (GetWindowRect(window, &rect)) {
            entry.rect = ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
        }
        entry.visible = IsWindowVisible(window) != FALSE;
        windows.push_back(std::move(entry));
    }
    return windows;
}

std::vector<ChildWindow> Win32WindowSystem::descendants(WindowHandle handle) const
{
    std::vector<HWND> handles;
    if (IsWindow(hwnd_of(handle))) {
        EnumChildWindows(hwnd_of(handle), collect_handle, reinterpret_cast<LPARAM>(&handles));
    }
    std::vector<ChildWindow> children;
    children.reserve(handles.size());
    for (const HWND window : handles) {
        children.push_back(ChildWindow{handle_of(window), GetDlgCtrlID(window), class_name_of(window),
                                       IsWindowVisible(window) != FALSE});
    }
    return children;
}

WindowText Win32WindowSystem::text(WindowHandle handle, std::chrono::milliseconds timeout) const
{
    const HWND window = hwnd_of(handle);
    if (!IsWindow(window)) {
        return WindowText::gone();
    }
    const auto deadline = Clock::now() + timeout;
    const auto refused = [window] { return IsWindow(window) ? WindowText::unreadable() : WindowText::gone(); };
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, remaining_ms(deadline), &length)) {
        return refused();
    }
    // The text may grow between the two messages: the buffer leaves room, and the copy says what it holds.
    std::wstring text(static_cast<std::size_t>(length) + 64, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, remaining_ms(deadline), &copied)) {
        return refused();
    }
    text.resize(std::min<std::size_t>(copied, text.size() - 1));
    return WindowText::ok(narrow(text));
}

bool Win32WindowSystem::exists(WindowHandle handle) const
{
    return IsWindow(hwnd_of(handle)) != FALSE;
}

std::optional<std::chrono::duration<double>> Win32WindowSystem::ping(WindowHandle handle,
                                                                     std::chrono::milliseconds timeout) const
{
    const auto start = Clock::now();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(hwnd_of(handle), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                             static_cast<UINT>(std::max<long long>(timeout.count(), 1)), &answer)) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(Clock::now() - start);
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<const WindowSystem> make_window_system()
{
    return std::make_shared<const win32::Win32WindowSystem>();
}

} // namespace velmora::platform
