#pragma once

// Background work that never breaks the sale. Every thread is started through start_thread or run_detached,
// which name it and run it behind the exception barrier; long-running work is a BackgroundLoop ticking at an
// interval until its stop event is set; a thread that waits for a decision waits on an Event with a time-out.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include <spdlog/logger.h>

#include "core/clock.h"
#include "core/exception_barrier.h"

namespace velmora::core {

// A flag that threads set, clear and wait for (the form of Python's threading.Event). Thread-safe.
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Sets the flag and wakes every waiter.
    void set();
    void clear();
    bool is_set() const;

    // Waits until the flag is set or the time-out has passed, and returns the flag: true when it was set in
    // time. Without a time-out, waits for as long as it takes. A time-out that is zero, negative or not a
    // number does not wait.
    bool wait(std::optional<double> timeout_seconds = std::nullopt) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool flag_ = false;
};

// What a thread does with an exception that escapes its body: the barrier's logger and reporter.
using ThreadOptions = BarrierOptions;

// The reporter of every thread and loop started from now on without a reporter of its own. The program installs
// its crash reporting here once, before it starts its first thread, and clears it once its threads are
// joined; empty (the default) leaves such threads logging only. Threads already running keep what they had.
void set_default_thread_reporter(ExceptionReporter reporter);

// The name given to the calling thread by start_thread or run_detached; empty for any other thread.
std::string current_thread_name();

// The most bytes of a thread's name Linux keeps (16 with the closing NUL); Windows keeps the whole name.
inline constexpr std::size_t OS_THREAD_NAME_MAX_BYTES = 15;

// Gives the calling thread its name at the operating system too, so that `top -H`, `perf`, Process Explorer and a
// debugger show it: on Linux its first OS_THREAD_NAME_MAX_BYTES bytes, cut on a UTF-8 character boundary
// (posix_thread_name.cpp), on Windows all of it (SetThreadDescription, platform/win32/win32_thread_name.cpp).
// start_thread and run_detached do it for every thread they start. Does nothing where the system has no thread
// names.
void name_thread_for_system(std::string_view name);

// The calling thread's name as the operating system holds it; empty where the system has none.
std::string system_thread_name();

// Starts a named thread running body behind the exception barrier. The thread's name is readable through
// current_thread_name(). Destroying the returned thread requests its stop token and joins it. When no thread can be created, logs the failure through the
// barrier and returns a thread that is not joinable.
[[nodiscard]] std::jthread start_thread(std::string name, std::function<void(std::stop_token)> body,
                                        ThreadOptions options = {});

// Runs short one-off work (one short-lived thread per event) on a named, detached thread behind the exception
// barrier. Nobody joins it and it may outlive its caller: the body must own, by value or shared ownership,
// everything it touches, and never refer to an object that may die first. Failure to create the thread is
// logged through the barrier.
void run_detached(std::string name, std::function<void()> body, ThreadOptions options = {});

// The same, for a caller that has something to undo when the work cannot start: a thread that cannot be
// created throws (std::system_error) to the caller instead of being logged.
void start_detached(std::string name, std::function<void()> body, ThreadOptions options = {});

// Starts `body` on a named one-off thread as start_detached does, throwing when it cannot. Injected where a
// test plays the starting itself.
using DetachedStarter = std::function<void(std::string name, std::function<void()> body)>;

// Seconds a loop waits after a tick so that ticks start every interval: the interval less the tick's own
// duration, never negative. A clock that stepped backwards during the tick counts as time elapsed.
double next_wait_seconds(double interval, double tick_started, double tick_ended);

struct BackgroundLoopOptions {
    // The thread's name, also used in the "[CRASH]" lines of its ticks.
    std::string name{};
    // Seconds from the start of one tick to the start of the next.
    double interval_seconds = 60.0;
    // Seconds to wait before the first tick (cut short by wake() or stop()).
    double first_tick_delay_seconds = 0.0;
    std::function<void()> tick{};
    // When set, asked after each tick: the seconds until the ticked work is next due, so that a loop over a
    // long period sleeps until then instead of waking to find nothing due; the interval still bounds the wait.
    std::function<double()> seconds_to_next_due {};
    // Where crashes of the ticks are logged; the "velmora" logger when empty.
    std::shared_ptr<spdlog::logger> logger{};
    // Receives every exception of a tick; may be empty.
    ExceptionReporter reporter{};
};

// A named background thread calling tick every interval until stopped. An exception of a tick is caught and
// logged, and the loop goes on to the next tick. The tick's duration is measured on the monotonic time of the
// clock. All members are thread-safe; stop() called from inside a tick ends the loop after that tick without
// waiting for it.
class BackgroundLoop {
public:
    explicit BackgroundLoop(BackgroundLoopOptions options);
    // The clock must outlive the loop's thread.
    BackgroundLoop(BackgroundLoopOptions options, const Clock& clock);
    ~BackgroundLoop();

    BackgroundLoop(const BackgroundLoop&) = delete;
    BackgroundLoop& operator=(const BackgroundLoop&) = delete;

    // Starts the thread; does nothing while it runs. A stopped loop can be started again.
    void start();
    // Sets the stop event and joins the thread. Idempotent; also done by the destructor.
    void stop();
    bool running() const;
    // Runs the next tick now instead of at the end of the wait (or right after the tick in progress).
    void wake();

private:
    struct State;

    bool on_own_thread() const;

    std::shared_ptr<State> state_;
    std::mutex lifecycle_mutex_;
    std::jthread thread_;
};

} // namespace velmora::core
