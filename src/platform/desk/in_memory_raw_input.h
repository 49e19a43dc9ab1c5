#pragma once

// The Raw Input stand-in of the simulated desk and the tests: a programmable message queue (see
// platform/raw_input.h).

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/raw_input.h"

namespace velmora::platform {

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
