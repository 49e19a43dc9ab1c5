#include "core/threads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <latch>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/error_text.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace velmora::core {
namespace threads_test {

// Generous bound for something that should happen at once; only reached when the code under test is broken.
constexpr double PROMPT_SECONDS = 5.0;
// An interval no test lives to see, so that only wake() or stop() can end a wait.
constexpr double HOUR = 3600.0;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The logger the tests hand to the code under test; a LogCapture on it reads back what was written.
const std::string TEST_LOGGER = "threads-test";

bool has_error(const velmora::testing::LogCapture& capture, const std::string& text)
{
    const auto errors = capture.messages(spdlog::level::err);
    return std::find(errors.begin(), errors.end(), text) != errors.end();
}

struct Report {
    std::string thread_name;
    std::string type_name;
    std::string message;
};

// Collects what the barrier reports, and signals each report.
struct ReportCollector {
    ExceptionReporter reporter()
    {
        return [this](std::string_view thread_name, std::string_view type_name, std::string_view message) {
            const std::lock_guard lock(mutex);
            reports.push_back({std::string(thread_name), std::string(type_name), std::string(message)});
            reported.set();
        };
    }

    std::vector<Report> snapshot() const
    {
        const std::lock_guard lock(mutex);
        return reports;
    }

    mutable std::mutex mutex;
    std::vector<Report> reports;
    Event reported;
};

// ---------------------------------------------------------------------------------------------------------
// Event

TEST(EventTest, SetClearAndWaitWithoutTimeOut)
{
    Event event;
    EXPECT_FALSE(event.is_set());
    event.set();
    EXPECT_TRUE(event.is_set());
    EXPECT_TRUE(event.wait());
    EXPECT_TRUE(event.wait(HOUR));
    event.clear();
    EXPECT_FALSE(event.is_set());
    EXPECT_FALSE(event.wait(0.0));
}

TEST(EventTest, WaitTimesOutReturningFalseAfterItsTimeOut)
{
    const Event event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(0.02));
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 0.02);
    EXPECT_LT(waited, PROMPT_SECONDS);
}

TEST(EventTest, TimeOutsThatAreNotPositiveReturnTheFlagAtOnce)
{
    for (const double timeout : {0.0, -1.0, -HOUR, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(timeout);
        Event event;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(event.wait(timeout));
        event.set();
        EXPECT_TRUE(event.wait(timeout));
        EXPECT_LT(seconds_since(start), 1.0);
    }
}

TEST(EventTest, SetFromAnotherThreadWakesWaiters)
{
    for (const std::optional<double> timeout : {std::optional<double>(), std::optional<double>(HOUR)}) {
        SCOPED_TRACE(timeout.has_value() ? "timed wait" : "wait without time-out");
        Event event;
        std::latch waiting(2);
        std::array<bool, 2> woken{};
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> waiters;
            for (bool& result : woken) {
                waiters.emplace_back([&event, &waiting, &result, timeout] {
                    waiting.count_down();
                    result = event.wait(timeout);
                });
            }
            waiting.wait();
            event.set();
        }
        EXPECT_TRUE(woken[0]);
        EXPECT_TRUE(woken[1]);
        EXPECT_LT(seconds_since(start), PROMPT_SECONDS);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Exception barrier

struct BarrierCase {
    std::string label;
    std::function<void()> body;
    std::string type_name;
    std::string message;
};

class DeviceLost : public std::runtime_error {
public:
    DeviceLost()
        : std::runtime_error("scanner unplugged")
    {
    }
};

TEST(ExceptionBarrierTest, CatchesEveryKindOfExceptionLogsAndReportsIt)
{
    const std::vector<BarrierCase> cases = {
        {"standard", [] { throw std::runtime_error("boom"); }, "std::runtime_error", "boom"},
        {"derived", [] { throw DeviceLost(); }, "velmora::core::threads_test::DeviceLost", "scanner unplugged"},
        {"not standard", [] { throw 42; }, "int", "unknown exception"},
        // The standard library's own system error (a lock, a thread) says its cause in the program's words.
        {"system error",
         [] { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)); },
         "std::system_error", error_text(std::make_error_code(std::errc::resource_deadlock_would_occur))},
        {"empty body", std::function<void()>(), "std::bad_function_call", "bad_function_call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const velmora::testing::LogCapture log(TEST_LOGGER);
        ReportCollector collector;
        const BarrierOptions options{.logger = logger(TEST_LOGGER), .reporter = collector.reporter()};

        EXPECT_FALSE(run_guarded("printer-watch", c.body, options));

        EXPECT_TRUE(has_error(log, "[CRASH] exception in printer-watch: " + c.message));
        const auto reports = collector.snapshot();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].thread_name, "printer-watch");
        EXPECT_EQ(reports[0].type_name, c.type_name);
        EXPECT_EQ(reports[0].message, c.message);
    }
}

TEST(ExceptionBarrierTest, BodyThatReturnsIsNeitherLoggedNorReported)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    ReportCollector collector;
    bool ran = false;
    EXPECT_TRUE(run_guarded("ok", [&] { ran = true; }, {.logger = logger(TEST_LOGGER), .reporter = collector.reporter()}));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(collector.snapshot().empty());
}

TEST(ExceptionBarrierTest, FailingReporterIsLoggedAndDoesNotEscape)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    const BarrierOptions options{
        .logger = logger(TEST_LOGGER),
        .reporter = [](std::string_view, std::string_view, std::string_view) { throw std::runtime_error("offline"); },
    };
    EXPECT_FALSE(run_guarded("sync", [] { throw std::logic_error("bad state"); }, options));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "[CRASH] exception in sync: bad state");
    EXPECT_EQ(lines[1].level, spdlog::level::warn);
    EXPECT_EQ(lines[1].text, "exception reporter failed for sync: offline");
}

TEST(ExceptionBarrierTest, WithoutLoggerTheCrashGoesToTheVelmoraLogger)
{
    const velmora::testing::LogCapture capture("velmora");
    const bool succeeded = run_guarded("ocr", [] { throw std::runtime_error("no engine"); });

    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(has_error(capture, "[CRASH] exception in ocr: no engine"));
}

// ---------------------------------------------------------------------------------------------------------
// Named threads

TEST(ThreadsTest, StartedThreadIsNamedGetsItsStopTokenAndSurvivesItsException)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    std::string seen_name;
    Event stop_seen;
    {
        const std::jthread thread = start_thread(
            "hub-listener",
            [&](std::stop_token stop) {
                seen_name = current_thread_name();
                const std::stop_callback on_stop(stop, [&] { stop_seen.set(); });
                stop_seen.wait(PROMPT_SECONDS);
                throw std::runtime_error("socket closed");
            },
            {.logger = logger(TEST_LOGGER)});
        EXPECT_TRUE(thread.joinable());
    } // the thread's destructor requests the stop and joins
    EXPECT_TRUE(stop_seen.is_set());
    EXPECT_EQ(seen_name, "hub-listener");
    EXPECT_TRUE(has_error(log, "[CRASH] exception in hub-listener: socket closed"));
    EXPECT_EQ(current_thread_name(), "");
}

// The calling thread's name as the kernel shows it to top, perf and the debuggers (this machine's names,
// posix_thread_name.cpp; the Windows ones are read back under Wine, tests/platform_win32).
std::string kernel_thread_name()
{
    std::ifstream comm("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(ThreadsTest, EveryStartedThreadCarriesItsNameToTheSystemCutToWhatTheSystemKeeps)
{
    struct Case {
        std::string given;
        std::string system;
    };
    const std::vector<Case> cases = {
        {"card-worker", "card-worker"},
        {"scan-session-hook", "scan-session-ho"},
        // The 15th and 16th bytes are one character: it goes whole.
        {"analyse-ordonn\u00e9e", "analyse-ordonn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string joined_seen;
        std::string joined_kernel;
        {
            const std::jthread thread = start_thread(c.given, [&](std::stop_token) {
                joined_seen = system_thread_name();
                joined_kernel = kernel_thread_name();
            });
        }
        EXPECT_EQ(joined_seen, c.system);
        EXPECT_EQ(joined_kernel, c.system);

        auto detached = std::make_shared<std::pair<std::string, std::string>>();
        auto done = std::make_shared<Event>();
        run_detached(c.given, [detached, done] {
            *detached = {system_thread_name(), kernel_thread_name()};
            done->set();
        });
        ASSERT_TRUE(done->wait(PROMPT_SECONDS));
        EXPECT_EQ(detached->first, c.system);
        EXPECT_EQ(detached->second, c.system);
    }
}

TEST(ThreadsTest, DetachedWorkRunsNamedAndItsExceptionIsCaughtAndReported)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    auto collector = std::make_shared<ReportCollector>();
    auto seen_name = std::make_shared<std::string>();
    run_detached(
        "print-ticket",
        [seen_name] {
            *seen_name = current_thread_name();
            throw std::runtime_error("spooler offline");
        },
        {.logger = logger(TEST_LOGGER), .reporter = collector->reporter()});

    ASSERT_TRUE(collector->reported.wait(PROMPT_SECONDS));
    EXPECT_EQ(*seen_name, "print-ticket");
    EXPECT_TRUE(has_error(log, "[CRASH] exception in print-ticket: spooler offline"));
    const auto reports = collector->snapshot();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].thread_name, "print-ticket");
    EXPECT_EQ(reports[0].type_name, "std::runtime_error");
}

TEST(ThreadsTest, ThreadsWithoutAReporterOfTheirOwnGetTheDefaultOneUntilItIsCleared)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    auto fallback = std::make_shared<ReportCollector>();
    auto own = std::make_shared<ReportCollector>();
    set_default_thread_reporter(fallback->reporter());
    run_detached("plain", [] { throw std::runtime_error("plain failed"); }, {.logger = logger(TEST_LOGGER)});
    ASSERT_TRUE(fallback->reported.wait(PROMPT_SECONDS));
    run_detached("own", [] { throw std::runtime_error("own failed"); },
                 {.logger = logger(TEST_LOGGER), .reporter = own->reporter()});
    ASSERT_TRUE(own->reported.wait(PROMPT_SECONDS));

    BackgroundLoop loop(BackgroundLoopOptions{
        .name = "looping", .interval_seconds = HOUR, .tick = [] { throw std::logic_error("tick failed"); },
        .logger = logger(TEST_LOGGER)});
    fallback->reported.clear();
    loop.start();
    ASSERT_TRUE(fallback->reported.wait(PROMPT_SECONDS));
    loop.stop();

    set_default_thread_reporter({});
    const auto done = std::make_shared<Event>();
    run_detached("after", [done] {
        const auto signal_done = [done] { done->set(); };
        struct SetOnExit {
            std::function<void()> on_exit;
            ~SetOnExit() { on_exit(); }
        } const guard{signal_done};
        throw std::runtime_error("after failed");
    }, {.logger = logger(TEST_LOGGER)});
    ASSERT_TRUE(done->wait(PROMPT_SECONDS));
    // The thread logs its failure once unwound, after `done`: the capture is read until the line is there, so the
    // thread is through with the log before the capture ends with the test.
    const auto logged_by = std::chrono::steady_clock::now() + std::chrono::duration<double>(PROMPT_SECONDS);
    while (!has_error(log, "[CRASH] exception in after: after failed")
           && std::chrono::steady_clock::now() < logged_by) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(has_error(log, "[CRASH] exception in after: after failed"));

    std::vector<std::string> fallback_names;
    for (const Report& report : fallback->snapshot()) {
        fallback_names.push_back(report.thread_name);
    }
    EXPECT_EQ(fallback_names, (std::vector<std::string>{"plain", "looping"}));
    ASSERT_EQ(own->snapshot().size(), 1u);
    EXPECT_EQ(own->snapshot()[0].thread_name, "own");
}

TEST(ThreadsTest, NextWaitIsTheIntervalLessTheTickNeverNegative)
{
    struct Case {
        double interval;
        double started;
        double ended;
        double expected;
    };
    const std::vector<Case> cases = {
        {60.0, 100.0, 100.0, 60.0}, // instant tick
        {60.0, 100.0, 110.5, 49.5}, // tick took 10.5 s
        {60.0, 100.0, 160.0, 0.0},  // tick took the whole interval
        {60.0, 100.0, 500.0, 0.0},  // tick overran: next tick at once, not a negative wait
        {60.0, 100.0, 90.0, 50.0},  // clock stepped back 10 s: counted as 10 s elapsed
        {0.0, 100.0, 100.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.interval << " " << c.started << " -> " << c.ended);
        EXPECT_DOUBLE_EQ(next_wait_seconds(c.interval, c.started, c.ended), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Background loop

// What a test's tick records; shared with the tick so that it outlives the loop's thread.
struct TickProbe {
    static constexpr std::size_t MAX_TICKS = 8;

    // Counts the tick and signals it; returns its number (1 for the first tick).
    std::size_t count()
    {
        std::size_t number = 0;
        {
            const std::lock_guard lock(mutex);
            number = ++ticks;
        }
        if (number <= MAX_TICKS) {
            ticked[number - 1].set();
        }
        return number;
    }

    std::size_t tick_count() const
    {
        const std::lock_guard lock(mutex);
        return ticks;
    }

    bool wait_for_tick(std::size_t number) const { return ticked[number - 1].wait(PROMPT_SECONDS); }

    mutable std::mutex mutex;
    std::size_t ticks = 0;
    std::array<Event, MAX_TICKS> ticked;
};

TEST(BackgroundLoopTest, KeepsTickingAfterAThrowingTickAndStopsPromptlyDuringALongWait)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    auto probe = std::make_shared<TickProbe>();
    BackgroundLoop loop({
        .name = "stats-upload",
        .interval_seconds = HOUR,
        .tick =
            [probe] {
                if (probe->count() == 1) {
                    throw std::runtime_error("server unreachable");
                }
            },
        .logger = logger(TEST_LOGGER),
    });
    EXPECT_FALSE(loop.running());

    loop.start();
    loop.start(); // already running: no second thread
    EXPECT_TRUE(loop.running());
    ASSERT_TRUE(probe->wait_for_tick(1));
    loop.wake();
    ASSERT_TRUE(probe->wait_for_tick(2));
    EXPECT_TRUE(loop.running());
    EXPECT_TRUE(has_error(log, "[CRASH] exception in stats-upload: server unreachable"));

    const auto stop_started = std::chrono::steady_clock::now();
    loop.stop();
    EXPECT_LT(seconds_since(stop_started), PROMPT_SECONDS);
    EXPECT_FALSE(loop.running());
    EXPECT_EQ(probe->tick_count(), 2u);
    loop.stop(); // idempotent

    // A stopped loop starts again, with its first tick at once.
    loop.start();
    ASSERT_TRUE(probe->wait_for_tick(3));
    loop.stop();
    EXPECT_FALSE(loop.running());
}

TEST(BackgroundLoopTest, FirstTickWaitsForItsDelayUnlessWoken)
{
    auto probe = std::make_shared<TickProbe>();
    BackgroundLoop loop({
        .name = "update-check",
        .interval_seconds = HOUR,
        .first_tick_delay_seconds = HOUR,
        .tick = [probe] { probe->count(); },
    });
    loop.start();
    EXPECT_EQ(probe->tick_count(), 0u);
    loop.wake();
    ASSERT_TRUE(probe->wait_for_tick(1));
    loop.stop();
}

TEST(BackgroundLoopTest, DestroyingALoopDuringItsFirstDelayStopsItPromptlyWithoutTicking)
{
    auto probe = std::make_shared<TickProbe>();
    std::optional<BackgroundLoop> loop;
    loop.emplace(BackgroundLoopOptions{
        .name = "late-start",
        .interval_seconds = HOUR,
        .first_tick_delay_seconds = HOUR,
        .tick = [probe] { probe->count(); },
    });
    loop->start();
    const auto destroy_started = std::chrono::steady_clock::now();
    loop.reset();
    EXPECT_LT(seconds_since(destroy_started), PROMPT_SECONDS);
    EXPECT_EQ(probe->tick_count(), 0u);
}

TEST(BackgroundLoopTest, TickLastingTheIntervalOnTheClockStartsTheNextTickAtOnce)
{
    // A tick that moves the monotonic clock a whole interval forward, or as far backward, used up the wait.
    for (const double step : {HOUR, -HOUR}) {
        SCOPED_TRACE(step);
        ManualClock clock;
        auto probe = std::make_shared<TickProbe>();
        BackgroundLoop loop(
            {
                .name = "slow-tick",
                .interval_seconds = HOUR,
                .tick =
                    [probe, &clock, step] {
                        if (probe->count() == 1) {
                            clock.advance(step);
                        }
                    },
            },
            clock);
        loop.start();
        ASSERT_TRUE(probe->wait_for_tick(2)); // no wake(): only the measured duration allows it
        loop.stop();
        EXPECT_EQ(probe->tick_count(), 2u); // the second tick did not move the clock: the loop waits again
    }
}

TEST(BackgroundLoopTest, WaitsUntilTheWorkIsDueWhenThatComesBeforeTheInterval)
{
    auto probe = std::make_shared<TickProbe>();
    BackgroundLoop loop({
        .name = "due-soon",
        .interval_seconds = HOUR,
        .tick = [probe] { probe->count(); },
        .seconds_to_next_due = [] { return -1.0; },
    });
    loop.start();
    ASSERT_TRUE(probe->wait_for_tick(2)); // no wake(): only the work's own due time allows it
    loop.stop();
}

TEST(BackgroundLoopTest, StopCalledByItsOwnTickEndsTheLoopWithoutDeadlock)
{
    const velmora::testing::LogCapture log(TEST_LOGGER);
    auto probe = std::make_shared<TickProbe>();
    std::optional<BackgroundLoop> loop;
    loop.emplace(BackgroundLoopOptions{
        .name = "self-stop",
        .interval_seconds = 0.0,
        .tick =
            [probe, &loop] {
                probe->count();
                loop->stop();
            },
        .logger = logger(TEST_LOGGER),
    });
    loop->start();
    ASSERT_TRUE(probe->wait_for_tick(1));
    loop->stop();
    EXPECT_FALSE(loop->running());
    EXPECT_EQ(probe->tick_count(), 1u); // a zero interval would have ticked again had the stop not held
    EXPECT_TRUE(log.messages(spdlog::level::err).empty()); // the tick's stop() did not fail (joining itself)
}

} // namespace
} // namespace velmora::core
