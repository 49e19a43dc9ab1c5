#pragma once

// Raw Input on Windows for the barcode-scanner listener: the window class and message-only window of the
// listener's thread, the keyboards' background sink, the timer, and the thread's messages with the raw-input
// record of each WM_INPUT read through GetRawInputData.

#include "platform/raw_input.h"

namespace velmora::platform::win32 {

// Every member but post_quit is called on the listener's thread, which owns the window.
class Win32RawInputSource final : public RawInputSource {
public:
    Win32RawInputSource() = default;
    // Destroys the window when the listener left it standing.
    ~Win32RawInputSource() override;
    Win32RawInputSource(const Win32RawInputSource&) = delete;
    Win32RawInputSource& operator=(const Win32RawInputSource&) = delete;

    RawInputStep register_window_class(const std::string& class_name) override;
    RawInputStep create_message_window(const std::string& class_name, const std::string& title) override;
    RawInputStep register_keyboard_sink() override;
    RawInputThreadId current_thread_id() override;
    RawInputStep start_timer(unsigned timer_id, unsigned period_ms) override;
    RawInputMessage wait_message() override;
    std::optional<RawInputMessage> poll_message() override;
    std::optional<std::u16string> device_path(RawDeviceHandle device) override;
    void destroy_window() override;
    bool post_quit(RawInputThreadId thread) override;

private:
    // The window (HWND) and the timer identifier, as integers so that this header stays free of <windows.h>.
    std::uintptr_t window_ = 0;
    std::uintptr_t timer_id_ = 0;
};

} // namespace velmora::platform::win32
