#pragma once

// Raw Input of keyboard-class devices, as the barcode-scanner listener uses it: a window class, a message-only
// window registered as a background sink for keyboards (usage page 1, usage 6, RIDEV_INPUTSINK: the foreground
// program keeps receiving its keystrokes, the sink gets a copy of each key event with its device), a 200 ms
// timer, and the listener thread's message queue.
//
// Every call of a source but post_quit is made on the one listener thread that owns the window, in the order
// of set-up steps given below; post_quit may come from any thread.
//
// On this machine the source is InMemoryRawInputSource: a programmable queue that tests (and the simulated
// counter) feed with key events per device handle, whose set-up steps can be made to fail with a chosen Win32
// error, and whose timer ticks on an injected clock.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"

namespace velmora::platform {

// A raw-input device handle (HANDLE of RAWINPUTHEADER.hDevice); 0 is input without a device handle.
using RawDeviceHandle = std::uintptr_t;
// A thread identifier as GetCurrentThreadId gives it.
using RawInputThreadId = std::uint32_t;

inline constexpr int ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr std::uint32_t RIM_TYPEMOUSE = 0;
inline constexpr std::uint32_t RIM_TYPEKEYBOARD = 1;
inline constexpr std::uint32_t RIM_TYPEHID = 2;
// Bit of RAWKEYBOARD.Flags set on a key release.
inline constexpr std::uint16_t RI_KEY_BREAK = 1;

// Outcome of one set-up step: whether the call succeeded and, when it did not, the thread's last error.
struct RawInputStep {
    bool ok = true;
    int last_error = 0;
};

// The fields of a raw-input record the listener reads (RAWINPUTHEADER.dwType and hDevice, RAWKEYBOARD.Flags
// and VKey).
struct RawInputRecord {
    std::uint32_t type = RIM_TYPEKEYBOARD;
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

// The stand-in used on this machine and by tests. Thread-safe: the push_* and configuration members may be
// called from any thread while the listener thread takes messages.
class InMemoryRawInputSource final : public RawInputSource {
public:
    enum class SetupStep { register_class, create_window, register_devices, start_timer };

    // The timer ticks on the monotonic time of `clock` (the system's clock when empty).
    explicit InMemoryRawInputSource(std::shared_ptr<const core::Clock> clock = {});

    // --- what tests program ---------------------------------------------------------------------------------
    // Makes a set-up step fail with that last error (0 allowed: a failure without an error code).
    void fail_step(SetupStep step, int last_error);
    // The class is registered already in this "process": registration fails with ERROR_CLASS_ALREADY_EXISTS.
    void mark_class_registered();
    // Gives the device handle its path; a handle without one cannot be read.
    void set_device_path(RawDeviceHandle device, std::u16string path);
    // Queues a key press or release of that device.
    void push_key(RawDeviceHandle device, int virtual_key, bool pressed);
    // Queues a raw-input record as it stands, or a WM_INPUT whose record cannot be read.
    void push_record(std::optional<RawInputRecord> record);
    // Queues a message the listener leaves to the default window procedure.
    void push_other();
    // Makes the next wait_message / poll_message answer "failed" (GetMessageW returning -1).
    void push_failure();
    // Wakes a thread blocked in wait_message so that it looks at the clock again (after a clock advance).
    void wake();

    // --- what tests observe ---------------------------------------------------------------------------------
    int device_path_queries(RawDeviceHandle device) const;
    bool window_alive() const;
    bool keyboard_sink_registered() const;
    std::optional<unsigned> timer_period_ms() const;
    RawInputThreadId thread_id() const;

    // --- RawInputSource -------------------------------------------------------------------------------------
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
    std::optional<RawInputMessage> take_locked();
    void push(RawInputMessage message);
    RawInputStep step_locked(SetupStep step) const;

    std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RawInputMessage> queue_;
    std::map<SetupStep, int> failures_;
    bool class_registered_ = false;
    bool window_alive_ = false;
    bool sink_registered_ = false;
    std::optional<unsigned> timer_period_ms_;
    double timer_due_ = 0.0;
    RawInputThreadId thread_id_ = 0;
    std::map<RawDeviceHandle, std::u16string> paths_;
    std::map<RawDeviceHandle, int> path_queries_;
};

} // namespace velmora::platform
