#pragma once

// Raw Input of keyboard-class devices, as the barcode-scanner listener uses it: a window class, a message-only
// window registered as a background sink for keyboards (usage page 1, usage 6, RIDEV_INPUTSINK: the foreground
// program keeps receiving its keystrokes, the sink gets a copy of each key event with its device), a 200 ms
// timer, and the listener thread's message queue.
//
// Every call of a source but post_quit is made on the one listener thread that owns the window, in the order
// of set-up steps given below; post_quit may come from any thread.
//
// On this machine the source is InMemoryRawInputSource (platform/desk/in_memory_raw_input.h): a programmable
// queue that tests (and the simulated counter) feed with key events per device handle, whose set-up steps can be
// made to fail with a chosen Win32 error, and whose timer ticks on an injected clock. On Windows it is
// Win32RawInputSource (platform/win32/win32_raw_input.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>


namespace velmora::core {
class Clock;
} // namespace velmora::core

namespace velmora::platform {

// A raw-input device handle (HANDLE of RAWINPUTHEADER.hDevice); 0 is input without a device handle.
using RawDeviceHandle = std::uintptr_t;
// A thread identifier as GetCurrentThreadId gives it.
using RawInputThreadId = std::uint32_t;

inline constexpr int WIN_ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr std::uint32_t WIN_RIM_TYPEMOUSE = 0;
inline constexpr std::uint32_t WIN_RIM_TYPEKEYBOARD = 1;
inline constexpr std::uint32_t WIN_RIM_TYPEHID = 2;
// Bit of RAWKEYBOARD.Flags set on a key release.
inline constexpr std::uint16_t WIN_RI_KEY_BREAK = 1;

// Outcome of one set-up step: whether the call succeeded and, when it did not, the thread's last error.
struct RawInputStep {
    bool ok = true;
    int last_error = 0;
};

// The fields of a raw-input record the listener reads (RAWINPUTHEADER.dwType and hDevice, RAWKEYBOARD.Flags
// and VKey).
struct RawInputRecord {
    std::uint32_t type = WIN_RIM_TYPEKEYBOARD;
    RawDeviceHandle device = 0;
    std::uint16_t flags = 0;
    std::uint16_t virtual_key = 0;
};

// One message taken from the listener thread's queue.
struct RawInputMessage {
    enum class Kind {
        // WM_INPUT: `record` is the raw-input record, or nothing when reading it failed (GetRawInputData failed
        // or the record is shorter than a header and a keyboard record).
        input,
        // WM_TIMER of the listener's timer.
        timer,
        // Any other message; the default window procedure handles it.
        other,
        // WM_QUIT was retrieved: GetMessageW returned 0.
        quit,
        // GetMessageW returned -1.
        failed,
    };
    Kind kind = Kind::other;
    std::optional<RawInputRecord> record{};
};

class RawInputSource {
public:
    virtual ~RawInputSource() = default;

    // RegisterClassW of the class `class_name` with the window procedure that turns WM_INPUT into input
    // messages. Fails with ERROR_CLASS_ALREADY_EXISTS when the class is registered in this process already.
    virtual RawInputStep register_window_class(const std::string& class_name) = 0;
    // CreateWindowExW of a message-only window (parent HWND_MESSAGE) of that class and title.
    virtual RawInputStep create_message_window(const std::string& class_name, const std::string& title) = 0;
    // RegisterRawInputDevices: keyboards (usage page 1, usage 6) with RIDEV_INPUTSINK only, to the window.
    virtual RawInputStep register_keyboard_sink() = 0;
    // GetCurrentThreadId of the calling thread.
    virtual RawInputThreadId current_thread_id() = 0;
    // SetTimer on the window with that identifier and period, no timer procedure.
    virtual RawInputStep start_timer(unsigned timer_id, unsigned period_ms) = 0;

    // GetMessageW: waits for the next message of the thread. A WM_TIMER comes only when no other message waits.
    virtual RawInputMessage wait_message() = 0;
    // PeekMessageW with removal: the next message when one is waiting (or the timer is due), else nothing.
    virtual std::optional<RawInputMessage> poll_message() = 0;

    // GetRawInputDeviceInfoW(RIDI_DEVICENAME): the device path, or nothing when it cannot be read.
    virtual std::optional<std::u16string> device_path(RawDeviceHandle device) = 0;

    // DestroyWindow of the window; the timer and the Raw Input registration end with it.
    virtual void destroy_window() = 0;

    // PostThreadMessageW(thread, WM_QUIT, 0, 0), from any thread. False when the message could not be posted.
    virtual bool post_quit(RawInputThreadId thread) = 0;
};

// The Raw Input of this machine: Win32RawInputSource on Windows, the in-memory queue on the simulated desk, whose
// timer ticks on `clock` (the system's clock when empty).
std::shared_ptr<RawInputSource> make_raw_input_source(std::shared_ptr<const core::Clock> clock = {});

} // namespace velmora::platform
