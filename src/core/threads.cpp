#include "core/threads.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace velmora::core {
namespace {

// Longest single wait of an Event (about 31 years): longer time-outs would overflow the clock's arithmetic.
constexpr double LONGEST_WAIT_SECONDS = 1e9;

// The name start_thread or run_detached gave to this thread.
thread_local std::string tls_thread_name;
// The loop whose thread this is, so that a tick calling stop() does not join its own thread.
thread_local const void* tls_loop_state = nullptr;

void name_current_thread(const std::string& name)
{
    tls_thread_name = name;
    name_thread_for_system(name);
}

// Clears an event when leaving a scope, however it is left.
class ClearOnExit {
public:
    explicit ClearOnExit(Event& event)
        : event_(event)
    {
    }
    ~ClearOnExit() { event_.clear(); }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    Event& event_;
};

} // namespace

void Event::set()
{
    // Notified under the lock: a waiter that sees the flag may destroy the event as soon as it returns, so the
    // notification must not touch the condition after the lock is released.
    const std::lock_guard lock(mutex_);
    flag_ = true;
    changed_.notify_all();
}

void Event::clear()
{
    const std::lock_guard lock(mutex_);
    flag_ = false;
}

bool Event::is_set() const
{
    const std::lock_guard lock(mutex_);
    return flag_;
}

bool Event::wait(std::optional<double> timeout_seconds) const
{
    std::unique_lock lock(mutex_);
    const auto is_set = [this] { return flag_; };
    if (!timeout_seconds) {
        changed_.wait(lock, is_set);
        return flag_;
    }
    if (!(*timeout_seconds > 0.0)) {
        return flag_;
    }
    const std::chrono::duration<double> timeout(std::min(*timeout_seconds, LONGEST_WAIT_SECONDS));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::ceil<std::chrono::steady_clock::duration>(timeout);
    return changed_.wait_until(lock, deadline, is_set);
}

std::string current_thread_name()
{
    return tls_thread_name;
}

namespace {

std::mutex& default_reporter_mutex()
{
    static std::mutex mutex;
    return mutex;
}

ExceptionReporter& default_reporter()
{
    static ExceptionReporter reporter;
    return reporter;
}

// The options with the default reporter when they carry none.
ThreadOptions with_default_reporter(ThreadOptions options)
{
    if (!options.reporter) {
        const std::lock_guard lock(default_reporter_mutex());
        options.reporter = default_reporter();
    }
    return options;
}

} // namespace

void set_default_thread_reporter(ExceptionReporter reporter)
{
    const std::lock_guard lock(default_reporter_mutex());
    default_reporter() = std::move(reporter);
}

std::jthread start_thread(std::string name, std::function<void(std::stop_token)> body, ThreadOptions given)
{
    const ThreadOptions options = with_default_reporter(std::move(given));
    std::jthread thread;
    run_guarded(
        name,
        [&] {
            thread = std::jthread([name, body = std::move(body), options](std::stop_token stop) {
                name_current_thread(name);
                run_guarded(name, [&] { body(std::move(stop)); }, options);
            });
        },
        options);
    return thread;
}

void start_detached(std::string name, std::function<void()> body, ThreadOptions given)
{
    const ThreadOptions options = with_default_reporter(std::move(given));
    std::thread([name = std::move(name), body = std::move(body), options] {
        name_current_thread(name);
        run_guarded(name, body, options);
    }).detach();
}

void run_detached(std::string name, std::function<void()> body, ThreadOptions given)
{
    const ThreadOptions options = with_default_reporter(std::move(given));
    run_guarded(
        name, [&] { start_detached(name, std::move(body), options); }, options);
}

double next_wait_seconds(double interval, double tick_started, double tick_ended)
{
    return std::max(0.0, interval - elapsed_seconds(tick_started, tick_ended));
}

// What the loop's thread shares with the loop object, so that the thread never depends on the object's life.
struct BackgroundLoop::State {
    State(BackgroundLoopOptions loop_options, const Clock* injected_clock)
        : options(std::move(loop_options))
        , clock(injected_clock != nullptr ? *injected_clock : system_clock)
    {
    }

    void run();

    const BackgroundLoopOptions options;
    const SystemClock system_clock;
    const Clock& clock;
    Event stop;
    Event wake;
    Event running;
};

void BackgroundLoop::State::run()
{
    tls_loop_state = this;
    const ClearOnExit clear_running(running);
    const BarrierOptions barrier = with_default_reporter(
        BarrierOptions{.logger = options.logger, .reporter = options.reporter});

    if (options.first_tick_delay_seconds > 0.0) {
        wake.wait(options.first_tick_delay_seconds);
    }
    while (!stop.is_set()) {
        wake.clear();
        if (stop.is_set()) {
            break;
        }
        const double tick_started = clock.monotonic();
        run_guarded(options.name, options.tick, barrier);
        const double tick_ended = clock.monotonic();
        double wait_seconds = next_wait_seconds(options.interval_seconds, tick_started, tick_ended);
        if (options.seconds_to_next_due) {
            wait_seconds = std::min(wait_seconds, std::max(0.0, options.seconds_to_next_due()));
        }
        wake.wait(wait_seconds);
    }
}

BackgroundLoop::BackgroundLoop(BackgroundLoopOptions options)
    : state_(std::make_shared<State>(std::move(options), nullptr))
{
}

BackgroundLoop::BackgroundLoop(BackgroundLoopOptions options, const Clock& clock)
    : state_(std::make_shared<State>(std::move(options), &clock))
{
}

BackgroundLoop::~BackgroundLoop()
{
    if (on_own_thread()) {
        // Destroyed by its own tick: the thread cannot join itself; it ends after this tick on its shared state.
        state_->stop.set();
        state_->wake.set();
        if (thread_.joinable()) {
            thread_.detach();
        }
        return;
    }
    stop();
}

void BackgroundLoop::start()
{
    if (on_own_thread()) {
        return;
    }
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        if (state_->running.is_set() && !state_->stop.is_set()) {
            return;
        }
        thread_.join();
    }
    state_->stop.clear();
    state_->wake.clear();
    state_->running.set();
    const BarrierOptions barrier{.logger = state_->options.logger, .reporter = state_->options.reporter};
    thread_ = start_thread(state_->options.name, [state = state_](std::stop_token) { state->run(); }, barrier);
    if (!thread_.joinable()) {
        state_->running.clear();
    }
}

void BackgroundLoop::stop()
{
    state_->stop.set();
    state_->wake.set();
    if (on_own_thread()) {
        return;
    }
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool BackgroundLoop::running() const
{
    return state_->running.is_set();
}

void BackgroundLoop::wake()
{
    state_->wake.set();
}

bool BackgroundLoop::on_own_thread() const
{
    return tls_loop_state == state_.get();
}

} // namespace velmora::core
