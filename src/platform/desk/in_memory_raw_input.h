#pragma once

// The Raw Input stand-in of the simulated desk and the tests: a programmable message queue (see
// platform/raw_input.h). Given the desk, it also types the desk's scanner bursts (platform/desk/desk_scanner.h)
// into its queue, as a keyboard-mode scanner's key events reach a registered keyboard sink.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/desk/desk.h"
#include "platform/raw_input.h"

namespace velmora::platform {

// The stand-in used on this machine and by tests. Thread-safe: the push_* and configuration members may be
// called from any thread while the listener thread takes messages.
class InMemoryRawInputSource final : public RawInputSource {
public:
    enum class SetupStep { register_class, create_window, register_devices, start_timer };

    // The timer ticks on the monotonic time of `clock` (the system's clock when empty). With a `desk`, every
    // burst the desk gains while the keyboard sink is registered is queued as its key events (a press and a
    // release per key, on a device handle of its own for each device path, that path readable); bursts already on
    // the desk when the sink is registered were typed before anyone listened and never come. The desk is looked
    // at, at most every DESK_READ_PERIOD_S of the clock, when a message is asked for and the queue is empty.
    explicit InMemoryRawInputSource(std::shared_ptr<const core::Clock> clock = {},
                                    std::shared_ptr<const DeskSource> desk = {});

    static constexpr double DESK_READ_PERIOD_S = 0.1;
    // The handle of the desk's first scanner; the next device paths get the next handles.
    static constexpr RawDeviceHandle FIRST_DESK_DEVICE = 0x5C00;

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
    // Wakes a thread blocked in wait_message so that it looks at the clock again. A blocked thread sleeps until a
    // message is pushed or the clock's time of its next timer tick or look at the desk has passed in real time:
    // after advancing a hand-set clock, call wake().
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
    // Seconds of the clock until the timer's next tick or the desk's next look, whichever comes first (negative
    // when already due); nothing when neither is pending.
    std::optional<double> seconds_to_next_look_locked() const;
    // Queues the desk's new bursts when the sink is registered, the queue empty and the desk due for a look.
    void type_desk_bursts();
    // The highest burst id on the desk now (0 for none); reads the desk, so never called under the lock.
    std::int64_t last_desk_burst() const;
    RawDeviceHandle desk_device_locked(const std::string& path);
    void push(RawInputMessage message);
    RawInputStep step_locked(SetupStep step) const;

    std::shared_ptr<const core::Clock> clock_;
    const std::shared_ptr<const DeskSource> desk_;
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
    // The id of the last desk burst typed or missed; nothing while no sink is registered.
    std::optional<std::int64_t> desk_typed_through_;
    double desk_read_due_ = 0.0;
    std::map<std::string, RawDeviceHandle> desk_devices_;
};

} // namespace velmora::platform
