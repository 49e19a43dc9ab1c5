#include "platform/desk/in_memory_raw_input.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include <QString>

#include "platform/desk/desk_scanner.h"

namespace velmora::platform {
namespace {

RawInputThreadId id_of_this_thread()
{
    const auto hashed = std::hash<std::thread::id>{}(std::this_thread::get_id());
    // A thread identifier is never 0.
    return static_cast<RawInputThreadId>(hashed) | 1U;
}

} // namespace

InMemoryRawInputSource::InMemoryRawInputSource(std::shared_ptr<const core::Clock> clock,
                                               std::shared_ptr<const DeskSource> desk)
    : clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>()), desk_(std::move(desk))
{
}

void InMemoryRawInputSource::fail_step(SetupStep step, int last_error)
{
    const std::lock_guard lock(mutex_);
    failures_[step] = last_error;
}

void InMemoryRawInputSource::mark_class_registered()
{
    const std::lock_guard lock(mutex_);
    class_registered_ = true;
}

void InMemoryRawInputSource::set_device_path(RawDeviceHandle device, std::u16string path)
{
    const std::lock_guard lock(mutex_);
    paths_[device] = std::move(path);
}

void InMemoryRawInputSource::push_key(RawDeviceHandle device, int virtual_key, bool pressed)
{
    push({RawInputMessage::Kind::input,
          RawInputRecord {WIN_RIM_TYPEKEYBOARD, device, static_cast<std::uint16_t>(pressed ? 0 : WIN_RI_KEY_BREAK),
                          static_cast<std::uint16_t>(virtual_key)}});
}

void InMemoryRawInputSource::push_record(std::optional<RawInputRecord> record)
{
    push({RawInputMessage::Kind::input, record});
}

void InMemoryRawInputSource::push_other()
{
    push({RawInputMessage::Kind::other, std::nullopt});
}

void InMemoryRawInputSource::push_failure()
{
    push({RawInputMessage::Kind::failed, std::nullopt});
}

void InMemoryRawInputSource::wake()
{
    changed_.notify_all();
}

void InMemoryRawInputSource::push(RawInputMessage message)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    changed_.notify_all();
}

int InMemoryRawInputSource::device_path_queries(RawDeviceHandle device) const
{
    const std::lock_guard lock(mutex_);
    const auto found = path_queries_.find(device);
    return found == path_queries_.end() ? 0 : found->second;
}

bool InMemoryRawInputSource::window_alive() const
{
    const std::lock_guard lock(mutex_);
    return window_alive_;
}

bool InMemoryRawInputSource::keyboard_sink_registered() const
{
    const std::lock_guard lock(mutex_);
    return sink_registered_;
}

std::optional<unsigned> InMemoryRawInputSource::timer_period_ms() const
{
    const std::lock_guard lock(mutex_);
    return timer_period_ms_;
}

RawInputThreadId InMemoryRawInputSource::thread_id() const
{
    const std::lock_guard lock(mutex_);
    return thread_id_;
}

RawInputStep InMemoryRawInputSource::step_locked(SetupStep step) const
{
    const auto failure = failures_.find(step);
    if (failure == failures_.end()) {
        return {};
    }
    return {false, failure->second};
}

RawInputStep InMemoryRawInputSource::register_window_class(const std::string& /*class_name*/)
{
    const std::lock_guard lock(mutex_);
    if (const RawInputStep failed = step_locked(SetupStep::register_class); !failed.ok) {
        return failed;
    }
    if (class_registered_) {
        return {false, WIN_ERROR_CLASS_ALREADY_EXISTS};
    }
    class_registered_ = true;
    return {};
}

RawInputStep InMemoryRawInputSource::create_message_window(const std::string& /*class_name*/,
                                                           const std::string& /*title*/)
{
    const std::lock_guard lock(mutex_);
    const RawInputStep result = step_locked(SetupStep::create_window);
    window_alive_ = result.ok;
    return result;
}

RawInputStep InMemoryRawInputSource::register_keyboard_sink()
{
    const std::int64_t already_typed = last_desk_burst();
    const std::lock_guard lock(mutex_);
    const RawInputStep result = step_locked(SetupStep::register_devices);
    sink_registered_ = result.ok && window_alive_;
    if (sink_registered_ && desk_) {
        desk_typed_through_ = already_typed;
        desk_read_due_ = clock_->monotonic() + DESK_READ_PERIOD_S;
    }
    return sink_registered_ ? result : RawInputStep{false, result.last_error};
}

std::int64_t InMemoryRawInputSource::last_desk_burst() const
{
    if (!desk_) {
        return 0;
    }
    const auto bursts = scanner_bursts(*desk_->current());
    return bursts.empty() ? 0 : bursts.back().id;
}

RawDeviceHandle InMemoryRawInputSource::desk_device_locked(const std::string& path)
{
    const auto found = desk_devices_.find(path);
    if (found != desk_devices_.end()) {
        return found->second;
    }
    const RawDeviceHandle device = FIRST_DESK_DEVICE + desk_devices_.size();
    desk_devices_.emplace(path, device);
    paths_[device] = QString::fromStdString(path).toStdU16String();
    return device;
}

void InMemoryRawInputSource::type_desk_bursts()
{
    if (!desk_) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        const double now = clock_->monotonic();
        if (!desk_typed_through_ || !queue_.empty() || now < desk_read_due_) {
            return;
        }
        desk_read_due_ = now + DESK_READ_PERIOD_S;
    }
    const auto bursts = scanner_bursts(*desk_->current());
    const std::lock_guard lock(mutex_);
    for (const auto& burst : bursts) {
        // The sink may have gone while the desk was read.
        if (!desk_typed_through_ || burst.id <= *desk_typed_through_) {
            continue;
        }
        const RawDeviceHandle device = desk_device_locked(burst.device);
        for (const ScannerKey& key : scanner_keys(burst.text)) {
            queue_.push_back({RawInputMessage::Kind::input,
                              RawInputRecord {WIN_RIM_TYPEKEYBOARD, device,
                                              static_cast<std::uint16_t>(key.pressed ? 0 : WIN_RI_KEY_BREAK),
                                              static_cast<std::uint16_t>(key.virtual_key)}});
        }
        desk_typed_through_ = burst.id;
    }
}

RawInputThreadId InMemoryRawInputSource::current_thread_id()
{
    const std::lock_guard lock(mutex_);
    thread_id_ = id_of_this_thread();
    return thread_id_;
}

RawInputStep InMemoryRawInputSource::start_timer(unsigned /*timer_id*/, unsigned period_ms)
{
    const std::lock_guard lock(mutex_);
    const RawInputStep result = step_locked(SetupStep::start_timer);
    if (result.ok && window_alive_) {
        timer_period_ms_ = period_ms;
        timer_due_ = clock_->monotonic() + period_ms / 1000.0;
    }
    return result;
}

std::optional<RawInputMessage> InMemoryRawInputSource::take_locked()
{
    if (!queue_.empty()) {
        RawInputMessage message = std::move(queue_.front());
        queue_.pop_front();
        return message;
    }
    if (timer_period_ms_) {
        const double now = clock_->monotonic();
        if (now >= timer_due_) {
            // Like WM_TIMER, ticks that fell due while nobody read the queue come as one.
            timer_due_ = now + *timer_period_ms_ / 1000.0;
            return RawInputMessage{RawInputMessage::Kind::timer, std::nullopt};
        }
    }
    return std::nullopt;
}

std::optional<double> InMemoryRawInputSource::seconds_to_next_look_locked() const
{
    std::optional<double> next;
    const auto due_at
        = [&next, now = clock_->monotonic()](double due) { next = std::min(next.value_or(due - now), due - now); };
    if (timer_period_ms_) {
        due_at(timer_due_);
    }
    if (desk_ && desk_typed_through_) {
        due_at(desk_read_due_);
    }
    return next;
}

RawInputMessage InMemoryRawInputSource::wait_message()
{
    while (true) {
        type_desk_bursts();
        std::unique_lock lock(mutex_);
        if (auto message = take_locked()) {
            return *message;
        }
        // Asleep until a message is pushed or the clock reaches the next tick or look at the desk.
        if (const auto seconds = seconds_to_next_look_locked()) {
            changed_.wait_for(lock, std::chrono::duration<double>(std::max(*seconds, 0.0)));
        } else {
            changed_.wait(lock);
        }
    }
}

std::optional<RawInputMessage> InMemoryRawInputSource::poll_message()
{
    type_desk_bursts();
    const std::lock_guard lock(mutex_);
    return take_locked();
}

std::optional<std::u16string> InMemoryRawInputSource::device_path(RawDeviceHandle device)
{
    const std::lock_guard lock(mutex_);
    ++path_queries_[device];
    const auto found = paths_.find(device);
    if (found == paths_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemoryRawInputSource::destroy_window()
{
    const std::lock_guard lock(mutex_);
    window_alive_ = false;
    sink_registered_ = false;
    timer_period_ms_.reset();
    desk_typed_through_.reset();
}

bool InMemoryRawInputSource::post_quit(RawInputThreadId thread)
{
    {
        const std::lock_guard lock(mutex_);
        if (thread == 0 || thread != thread_id_) {
            return false;
        }
        queue_.push_back({RawInputMessage::Kind::quit, std::nullopt});
    }
    changed_.notify_all();
    return true;
}

std::shared_ptr<RawInputSource> make_raw_input_source(std::shared_ptr<const core::Clock> clock)
{
    return std::make_shared<InMemoryRawInputSource>(std::move(clock), std::make_shared<const DeskSource>());
}

} // namespace velmora::platform
