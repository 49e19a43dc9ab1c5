#include "platform/win32/win32_raw_input.h"

#include <vector>

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform::win32 {
namespace {

RawInputStep step_of(bool ok)
{
    return ok ? RawInputStep{} : RawInputStep{false, static_cast<int>(GetLastError())};
}

HWND window_of(std::uintptr_t window)
{
    return reinterpret_cast<HWND>(window);
}

// The header and keyboard record of a WM_INPUT; nothing when it cannot be read or is shorter than both.
std::optional<RawInputRecord> read_record(LPARAM input)
{
    const auto handle = reinterpret_cast<HRAWINPUT>(input);
    UINT size = 0;
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0) {
        return std::nullopt;
    }
    // RAWINPUT holds pointers: its storage is aligned for them.
    std::vector<RAWINPUT> storage((size + sizeof(RAWINPUT) - 1) / sizeof(RAWINPUT));
    const UINT read = GetRawInputData(handle, RID_INPUT, storage.data(), &size, sizeof(RAWINPUTHEADER));
    if (read == static_cast<UINT>(-1) || read < sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD)) {
        return std::nullopt;
    }
    const RAWINPUT& raw = storage.front();
    return RawInputRecord{
        .type = raw.header.dwType,
        .device = reinterpret_cast<RawDeviceHandle>(raw.header.hDevice),
        .flags = raw.data.keyboard.Flags,
        .virtual_key = raw.data.keyboard.VKey,
    };
}

} // namespace

Win32RawInputSource::~Win32RawInputSource()
{
    destroy_window();
}

RawInputStep Win32RawInputSource::register_window_class(const std::string& class_name)
{
    const std::wstring name = widen(class_name);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name.c_str();
    return step_of(RegisterClassW(&window_class) != 0);
}

RawInputStep Win32RawInputSource::create_message_window(const std::string& class_name, const std::string& title)
{
    const HWND window = CreateWindowExW(0, widen(class_name).c_str(), widen(title).c_str(), 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return step_of(false);
    }
    window_ = reinterpret_cast<std::uintptr_t>(window);
    return {};
}

RawInputStep Win32RawInputSource::register_keyboard_sink()
{
    RAWINPUTDEVICE keyboards{};
    keyboards.usUsagePage = 1;
    keyboards.usUsage = 6;
    keyboards.dwFlags = RIDEV_INPUTSINK;
    keyboards.hwndTarget = window_of(window_);
    return step_of(RegisterRawInputDevices(&keyboards, 1, sizeof keyboards) != FALSE);
}

RawInputThreadId Win32RawInputSource::current_thread_id()
{
    return GetCurrentThreadId();
}

RawInputStep Win32RawInputSource::start_timer(unsigned timer_id, unsigned period_ms)
{
    const UINT_PTR started = SetTimer(window_of(window_), timer_id, period_ms, nullptr);
    if (started == 0) {
        return step_of(false);
    }
    timer_id_ = started;
    return {};
}

RawInputMessage Win32RawInputSource::wait_message()
{
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
        return {RawInputMessage::Kind::quit, std::nullopt};
    }
    if (got == -1) {
        return {RawInputMessage::Kind::failed, std::nullopt};
    }
    if (message.message == WM_INPUT) {
        auto record = read_record(message.lParam);
        // The default procedure releases the input's buffer.
        DispatchMessageW(&message);
        return {RawInputMessage::Kind::input, record};
    }
    if (message.message == WM_TIMER && message.hwnd == window_of(window_) && message.wParam == timer_id_) {
        return {RawInputMessage::Kind::timer, std::nullopt};
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return {RawInputMessage::Kind::other, std::nullopt};
}

std::optional<RawInputMessage> Win32RawInputSource::poll_message()
{
    MSG waiting{};
    if (!PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) {
        return std::nullopt;
    }
    // A message waits: GetMessageW takes it (WM_QUIT included) without blocking.
    return wait_message();
}

std::optional<std::u16string> Win32RawInputSource::device_path(RawDeviceHandle device)
{
    const auto handle = reinterpret_cast<HANDLE>(device);
    UINT characters = 0;
    if (GetRawInputDeviceInfoW(handle, RIDI_DEVICENAME, nullptr, &characters) != 0 || characters == 0) {
        return std::nullopt;
    }
    std::wstring name(characters, L'\0');
    const UINT copied = GetRawInputDeviceInfoW(handle, RIDI_DEVICENAME, name.data(), &characters);
    if (copied == static_cast<UINT>(-1) || copied == 0) {
        return std::nullopt;
    }
    name.resize(copied);
    while (!name.empty() && name.back() == L'\0') {
        name.pop_back();
    }
    return std::u16string(name.begin(), name.end());
}

void Win32RawInputSource::destroy_window()
{
    if (window_ != 0) {
        DestroyWindow(window_of(window_));
        window_ = 0;
        timer_id_ = 0;
    }
}

bool Win32RawInputSource::post_quit(RawInputThreadId thread)
{
    return PostThreadMessageW(thread, WM_QUIT, 0, 0) != FALSE;
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<RawInputSource> make_raw_input_source(std::shared_ptr<const core::Clock> /*clock*/)
{
    return std::make_shared<win32::Win32RawInputSource>();
}

} // namespace velmora::platform
