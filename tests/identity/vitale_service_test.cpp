/*
 * Drives IdentityService against a real child process and checks the status it reaches, the calls
 * it makes to the arbiter and what it does to the child. The child is this same program, which
 * finds a script in its environment and plays it in place of the tests. On the way there, the
 * launch function wraps the child in a RecordingChild that counts closes and kills, while
 * SpyArbiter notes each card, removal and end of sale. Silence and grace periods run on a
 * WatchedClock moved by hand, so a test first waits until the supervisor has read that clock and
 * then advances it.
 */
#include "identity/vitale/service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "identity/vitale/worker.h"

namespace velmora::identity::vitale {
namespace vitale_service_test {

using nlohmann::json;

// The scripted card worker: this test program started again with this variable holding a JSON array of steps.
// A step is text written as it is on the standard output, or one of the commands below. The script plays before
// main, so nothing of the test framework reaches the pipe.
constexpr const char* SCRIPT_VARIABLE = "VELMORA_TEST_VITALE_SCRIPT";
// Reads the standard input until one byte or its end, then exits 0: a worker that obeys the stop signal.
constexpr const char* WAIT_INPUT = "@wait_input";
// Reads the standard input to its end, then keeps running (ended by the test): a worker that ignores the signal.
constexpr const char* LINGER = "@linger";
// Runs the real card worker.
constexpr const char* REAL_WORKER = "@real_worker";

// Writes straight to the descriptor because the process leaves through _Exit, which would lose
// text still held in a stream buffer. A pipe may take fewer bytes than offered, so the loop goes
// on from where the last write ended.
bool write_all(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const auto written = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The result becomes the exit status of the child. The commands that wait or run the real worker
// return at once when they are done, so steps written after them are not played.
int play_script(const json& steps)
{
    for (const auto& step : steps) {
        const std::string text = step.get<std::string>();
        if (text == WAIT_INPUT || text == LINGER) {
            char byte = 0;
            // For WAIT_INPUT the condition fails after the first read, whether it gave a byte or
            // the end of input. For LINGER it keeps discarding bytes until the end.
            while (::read(STDIN_FILENO, &byte, 1) > 0 && text == LINGER) {
            }
            if (text == LINGER) {
                // The sleep is bounded, so a child that nobody ends still goes away after 30
                // seconds.
                std::this_thread::sleep_for(std::chrono::seconds(30)); // until the test ends it
            }
            return 0;
        }
        if (text == REAL_WORKER) {
            return run_vitale_worker(std::cout);
        }
        if (!write_all(text)) {
            return 1;
        }
    }
    return 0;
}

// Runs while the globals of this file are being initialized, in the order they are written. What
// play_script uses must therefore be a constant or be defined above this line: READY and
// HEARTBEAT, defined below, are not yet built. In an ordinary test run the variable is absent and
// the tests go on.
const bool playing_script_instead_of_tests = []() {
    const char* script = std::getenv(SCRIPT_VARIABLE);
    if (script == nullptr) {
        return false;
    }
    // Leaves without running destructors or exit handlers, so nothing set up for the tests can act
    // or print in the child.
    std::_Exit(play_script(json::parse(script)));
}();

// Limits how long a failing test can hang. It is not a duration that the tests measure.
constexpr double GENEROUS_WAIT = 30.0;
const std::string READY = R"({"type":"ready","version":1,"read_only":true,"shared_access":true,"leave_card":true})"
                          "\n";
const std::string HEARTBEAT = "{\"type\":\"heartbeat\"}\n";

// Nothing is validated here, so tests can also build refused messages, such as generation -1 or 17
// people. The dump has no line break of its own, so the one added at the end makes exactly one
// message.
std::string card_line(long long generation, const std::vector<std::string>& first_names)
{
    json people = json::array();
    for (const auto& first_name : first_names) {
        people.push_back({{"nom", "DUPONT"}, {"prenom", first_name}, {"birth_date", "1980-05-17"}});
    }
    return json{{"type", "card"}, {"generation", generation}, {"people", people}}.dump() + "\n";
}

// A monotonic clock that tests move by hand and that tells how often it was read: the supervisor reads it at each
// turn of its loop, so a test knows when the loop runs on the time it set.
class WatchedClock final : public core::Clock {
public:
    double wall() const override { return clock_.wall(); }
    double monotonic() const override
    {
        {
            // The lock covers the counter only and is released before waiters are woken. The count
            // goes up before the time is fetched, so the latest counted read may still return a
            // time set afterwards.
            const std::lock_guard lock(mutex_);
            ++reads_;
        }
        read_.notify_all();
        return clock_.monotonic();
    }
    void advance(double seconds) { clock_.advance(seconds); }

    // Waits until the clock has been read `count` more times than now.
    bool wait_more_reads(int count) const
    {
        std::unique_lock lock(mutex_);
        // The target is fixed under the lock, so reads made before the call do not count. The wait
        // itself runs on real time and gives false after 30 seconds.
        const int target = reads_ + count;
        return read_.wait_for(lock, std::chrono::seconds(30), [&]() { return reads_ >= target; });
    }

private:
    core::ManualClock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable read_;
    mutable int reads_ = 0;
};

// The worker as the service drives it, with what the service did to it.
struct LaunchRecord {
    // The fields are atomic because the service updates them through its child while the test
    // reads them.
    std::atomic<int> launches{0};
    std::atomic<int> stdin_closes{0};
    std::atomic<int> kills{0};
    std::atomic<long> pid{0};
    core::Event launched;
};

// Passes each call on to the real child, so the service works with an actual process and pipes,
// and counts only the two calls the tests ask about.
class RecordingChild final : public platform::ChildProcess {
public:
    RecordingChild(std::unique_ptr<platform::ChildProcess> child, std::shared_ptr<LaunchRecord> record)
        : child_(std::move(child)), record_(std::move(record))
    {
    }
    long pid() const override { return child_->pid(); }
    bool write_bytes(std::string_view bytes) override { return child_->write_bytes(bytes); }
    platform::LineRead read_line(std::size_t max_bytes, double timeout) override
    {
        return child_->read_line(max_bytes, timeout);
    }
    void close_stdin() override
    {
        // Counted before it is passed on, so the number tells how often the service asked,
        // whatever the child makes of it.
        ++record_->stdin_closes;
        child_->close_stdin();
    }
    void close_stdout() override { child_->close_stdout(); }
    std::optional<platform::ExitStatus> wait_for_exit(double timeout) override { return child_->wait_for_exit(timeout); }
    bool running() override { return child_->running(); }
    void kill() override
    {
        ++record_->kills;
        child_->kill();
    }

private:
    std::unique_ptr<platform::ChildProcess> child_;
    std::shared_ptr<LaunchRecord> record_;
};

// The identity arbiter with a record of the calls the service made, and a wait for them.
class SpyArbiter final : public CardArbiter {
public:
    // Wraps a real IdentityArbiter, so confirmations seen through the service come from the actual
    // rules. It shares the clock of the service, which means that advancing the silence also ages
    // the card.
    explicit SpyArbiter(std::shared_ptr<const core::Clock> clock)
        : inner_(make_card_arbiter(std::make_shared<IdentityArbiter>(ArbiterOptions{.ttl = 30.0, .clock = clock})))
    {
    }

    void card(const json& generation, const std::vector<Person>& people) override
    {
        note([&]() { inner_->card(generation, people); }, "card " + generation.dump());
    }
    void removed(long long generation) override
    {
        note([&]() { inner_->removed(generation); }, "removed " + std::to_string(generation));
    }
    void end_sale() override
    {
        note([&]() { inner_->end_sale(); }, "end_sale");
    }
    std::optional<OcrIdentity> resolve(const std::optional<OcrIdentity>& ocr, bool active) override
    {
        // Throws before the inner arbiter is reached. Calls to resolve are not recorded, so they
        // do not disturb the list of calls that tests compare.
        if (fail_resolve) {
            throw std::runtime_error("arbiter broken");
        }
        return inner_->resolve(ocr, active);
    }

    std::vector<std::string> calls() const
    {
        const std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, since the service may add to the list while the test
        // looks at it.
        return calls_;
    }
    bool wait_calls(std::size_t count) const
    {
        std::unique_lock lock(mutex_);
        // Counts the calls since the arbiter was created and not since this wait began, so calls
        // made earlier satisfy it at once.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&]() { return calls_.size() >= count; });
    }

    std::atomic<bool> fail_resolve{false};

private:
    // Runs the call, then records it (also when it throws), so a test that saw the record sees its effect.
    template <class Call>
    void note(Call call, std::string name)
    {
        // The recording sits in a destructor so that it happens after the call both on a normal
        // return and when an exception passes through. The inner block releases the lock before
        // the waiters are woken.
        struct Recorder {
            SpyArbiter& spy;
            std::string name;
            ~Recorder()
            {
                {
                    const std::lock_guard lock(spy.mutex_);
                    spy.calls_.push_back(std::move(name));
                }
                spy.changed_.notify_all();
            }
        } recorder{*this, std::move(name)};
        call();
    }

    std::shared_ptr<CardArbiter> inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// Has neither age nor birth date, so a value in either field of a result must come from the card.
const OcrIdentity OCR_JEAN{.nom = "Dupont", .prenom = "Jean", .age = std::nullopt, .dob = std::nullopt};

class VitaleServiceTest : public ::testing::Test {
protected:
    ~VitaleServiceTest() override
    {
        // A worker left running on purpose is ended here, by its own id.
        if (const long pid = record_->pid.load(); pid > 0 && lingering_) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    std::unique_ptr<IdentityService> service_for(std::vector<std::string> script, std::vector<std::string> command = {})
    {
        // Without a command of its own, a script is played by this program. For the real worker
        // alone the command stays empty, and the service is left to deal with that.
        if (command.empty() && script != std::vector<std::string>{REAL_WORKER}) {
            command = {platform::current_executable_path()};
        }
        const std::string script_text = json(script).dump();
        // The launch function holds its own copy of the record pointer. A test may replace record_
        // for its next round, and a service made earlier keeps writing to the old one.
        return std::make_unique<IdentityService>(IdentityServiceOptions{
            .enabled = true,
            .arbiter = arbiter_,
            .command = std::move(command),
            .timeout = DEFAULT_SILENCE_LIMIT,
            .start_process =
                [record = record_, script_text](platform::ChildProcessOptions options) -> platform::ChildStart {
                // Counted before the start is attempted, so a launch that fails counts too.
                ++record->launches;
                // The script goes into the options of this child only. The environment of the test
                // process stays unchanged, and each service can have a different script.
                options.environment.emplace_back(SCRIPT_VARIABLE, script_text);
                platform::ChildStart start = platform::start_child_process(options);
                // A failed start has no process to wrap and is handed to the service as it is.
                if (start.process) {
                    record->pid = start.process->pid();
                    start.process = std::make_unique<RecordingChild>(std::move(start.process), record);
                }
                record->launched.set();
                return start;
            },
            .clock = clock_,
            .environment = {},
        });
    }

    // Plays a script to the end of supervision and gives the final status.
    ServiceStatus final_status(std::vector<std::string> script)
    {
        // The service lives only for this call. Its status is read before it is destroyed, so the
        // caller gets the status at the end of supervision and not one left by the destruction.
        auto service = service_for(std::move(script));
        service->start();
        EXPECT_TRUE(service->wait_until_finished(GENEROUS_WAIT));
        return service->status();
    }

    std::shared_ptr<WatchedClock> clock_ = std::make_shared<WatchedClock>();
    // Built from clock_, which must therefore stay declared above it.
    std::shared_ptr<SpyArbiter> arbiter_ = std::make_shared<SpyArbiter>(clock_);
    std::shared_ptr<LaunchRecord> record_ = std::make_shared<LaunchRecord>();
    bool lingering_ = false;
};

TEST_F(VitaleServiceTest, OnlyTheExactValueOneOfTheVariableEnablesTheService)
{
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false}, {"0", false}, {"true", false}, {" 1", false}, {"yes", false}, {"1", true},
    };
    for (const auto& [value, enabled] : cases) {
        // Answers for this one name only, so a service that asked for another variable would find
        // nothing and stay off.
        auto lookup = [value](const std::string& name) { return name == "VELMORA_VITALE" ? value : std::nullopt; };
        EXPECT_EQ(enabled_by_environment(lookup), enabled) << value.value_or("<absent>");
        // With no explicit choice, the lookup decides. The service is never started here, so
        // "pending" is the status of an enabled service before its launch.
        IdentityService service({.enabled = std::nullopt, .arbiter = arbiter_, .environment = lookup});
        EXPECT_EQ(service.enabled(), enabled);
        EXPECT_EQ(status_text(service.status()), enabled ? "pending" : "off");
    }
}

TEST_F(VitaleServiceTest, DisabledServiceLaunchesNothingAndPassesTheOcrThrough)
{
    // The command names no existing program: had start tried to launch it, the status would not
    // have remained off.
    IdentityService service({.enabled = false, .arbiter = arbiter_, .command = {"/nonexistent"}});
    service.start();
    EXPECT_EQ(service.status(), ServiceStatus::off);
    EXPECT_EQ(service.resolve(OCR_JEAN, true), OCR_JEAN);
    EXPECT_EQ(service.resolve(std::nullopt, true), std::nullopt);
    // The end of a sale reaches the arbiter even when the service is off, unlike the two resolve
    // calls above, which just return the OCR record.
    service.end_sale();
    EXPECT_EQ(arbiter_->calls(), std::vector<std::string>{"end_sale"});
    service.stop();
    EXPECT_EQ(service.status(), ServiceStatus::stopped);
}

TEST_F(VitaleServiceTest, DeliveredWorkerLeavesTheServiceOnTheOcrIdentity)
{
    auto service = service_for({REAL_WORKER});
    service->start();
    ASSERT_TRUE(service->wait_until_finished(GENEROUS_WAIT));
    EXPECT_EQ(service->status(), ServiceStatus::sdk_missing);
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN);
    // The input is closed once here as well, although the worker itself reported that it cannot
    // serve.
    EXPECT_EQ(record_->stdin_closes, 1);
    service->start();
    EXPECT_EQ(record_->launches, 1) << "never a second worker";
}

TEST_F(VitaleServiceTest, EachWayOfFailingEndsSupervisionWithItsStatus)
{
    // READY without its line break has READY.size() - 1 bytes. This padding brings it to MAX_LINE,
    // and the line break then makes it one byte too long.
    const std::string big_padding(MAX_LINE - READY.size() + 1, ' ');
    // WAIT_INPUT at the end keeps the child alive, so the status comes from the message and not
    // from the end of the output. The last rows show the opposite: a final line with no line break
    // is not interpreted, even though it reads as a valid sdk_missing, and an oversized line
    // counts as a stopped worker and not as a bad message. Types are strict, so 1 does not pass
    // for true, nor 2.0 for a generation.
    const std::vector<std::tuple<std::string, std::vector<std::string>, ServiceStatus>> cases = {
        {"sdk missing", {"{\"type\":\"unavailable\",\"code\":\"sdk_missing\"}\n", WAIT_INPUT}, ServiceStatus::sdk_missing},
        {"reader error", {READY, "{\"type\":\"unavailable\",\"code\":\"reader_error\"}\r\n", WAIT_INPUT},
         ServiceStatus::reader_error},
        {"unavailable without code", {"{\"type\":\"unavailable\"}\n", WAIT_INPUT}, ServiceStatus::reader_error},
        {"heartbeat first", {HEARTBEAT, WAIT_INPUT}, ServiceStatus::worker_error},
        {"leave_card 1", {R"({"type":"ready","version":1,"read_only":true,"shared_access":true,"leave_card":1})" "\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"version 2", {R"({"type":"ready","version":2,"read_only":true,"shared_access":true,"leave_card":true})" "\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"read_only missing", {R"({"type":"ready","version":1,"shared_access":true,"leave_card":true})" "\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"second ready", {READY, READY, WAIT_INPUT}, ServiceStatus::worker_error},
        {"no people", {READY, R"({"type":"card","generation":1,"people":[]})" "\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"17 people", {READY, card_line(1, std::vector<std::string>(17, "Jean")), WAIT_INPUT}, ServiceStatus::worker_error},
        {"people not a list", {READY, R"({"type":"card","generation":1,"people":{"nom":"A"}})" "\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"invalid person", {READY, R"({"type":"card","generation":1,"people":[{"nom":"A","prenom":"B","birth_date":"1980-5-17"}]})" "\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"card generation -1", {READY, card_line(-1, {"Jean"}), WAIT_INPUT}, ServiceStatus::worker_error},
        {"card generation true", {READY, R"({"type":"card","generation":true,"people":[{"nom":"A","prenom":"B","birth_date":"1980-05-17"}]})" "\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"removed 0", {READY, "{\"type\":\"removed\",\"generation\":0}\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"removed -1", {READY, "{\"type\":\"removed\",\"generation\":-1}\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"removed true", {READY, "{\"type\":\"removed\",\"generation\":true}\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"removed 2.0", {READY, "{\"type\":\"removed\",\"generation\":2.0}\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"unknown type", {READY, "{\"type\":\"stopped\"}\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"not an object", {READY, "[\"ready\"]\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"not JSON", {READY, "ready\n", WAIT_INPUT}, ServiceStatus::worker_error},
        {"nested too deeply",
         {READY, R"({"type":"heartbeat","x":)" + std::string(100, '[') + std::string(100, ']') + "}\n", WAIT_INPUT},
         ServiceStatus::worker_error},
        {"output ends", {READY, HEARTBEAT}, ServiceStatus::worker_stopped},
        {"unterminated last line", {READY, "{\"type\":\"unavailable\",\"code\":\"sdk_missing\"}"}, ServiceStatus::worker_stopped},
        {"line of 16385 bytes", {READY.substr(0, READY.size() - 1) + big_padding + "\n", WAIT_INPUT},
         ServiceStatus::worker_stopped},
    };
    for (const auto& [name, script, expected] : cases) {
        // A fresh record starts the counters at zero for each row. The clock and the arbiter are
        // shared, and nothing moves the clock, so no row can end in a timeout.
        record_ = std::make_shared<LaunchRecord>();
        EXPECT_EQ(status_text(final_status(script)), status_text(expected)) << name;
        EXPECT_EQ(record_->launches, 1) << name;
        EXPECT_EQ(record_->stdin_closes, 1) << name;
        // However supervision fails, the worker is told to leave by the closing of its input and
        // is not killed.
        EXPECT_EQ(record_->kills, 0) << name;
    }
}

TEST_F(VitaleServiceTest, LaunchFailureIsAWorkerError)
{
    auto service = service_for({WAIT_INPUT}, {"/nonexistent/velmora_wp"});
    service->start();
    ASSERT_TRUE(service->wait_until_finished(GENEROUS_WAIT));
    EXPECT_EQ(service->status(), ServiceStatus::worker_error);
    // The arbiter is told to end the sale even though no worker ever ran, so a failed launch
    // leaves no identity in force.
    EXPECT_EQ(arbiter_->calls(), std::vector<std::string>{"end_sale"});
}

TEST_F(VitaleServiceTest, LineOfExactlyTheLargestSizeIsInterpreted)
{
    // One space fewer than in the oversized case: READY without its line break, this padding and a
    // line break make exactly MAX_LINE bytes, which shows that the limit includes the line break.
    const std::string padding(MAX_LINE - READY.size(), ' ');
    auto service = service_for({READY.substr(0, READY.size() - 1) + padding + "\n", WAIT_INPUT});
    service->start();
    EXPECT_TRUE(service->wait_for_status(ServiceStatus::ready, GENEROUS_WAIT));
    service->stop();
    EXPECT_EQ(service->status(), ServiceStatus::stopped);
}

TEST_F(VitaleServiceTest, CardConfirmsTheOcrIdentityAndRemovalRevokesIt)
{
    auto service = service_for({READY, card_line(2, {"Jean", "Marie"}), HEARTBEAT, WAIT_INPUT});
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN) << "pending: the card is not consulted";
    service->start();
    // The status becomes ready on the handshake, before the card line is handled. Waiting for the
    // recorded call makes sure that the card is held when resolve is called.
    ASSERT_TRUE(arbiter_->wait_calls(1));
    ASSERT_EQ(arbiter_->calls(), std::vector<std::string>{"card 2"});
    EXPECT_EQ(service->status(), ServiceStatus::ready);

    const auto confirmed = service->resolve(OCR_JEAN, true);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->nom, "Dupont");
    EXPECT_EQ(confirmed->prenom, "Jean");
    // Only the presence of an age is checked, because it depends on the wall time of the clock,
    // which this test does not set.
    EXPECT_TRUE(confirmed->age.has_value());
    EXPECT_EQ(confirmed->dob, QDate(1980, 5, 17));

    // The worker is still running and has sent no removal, so the end of the sale alone takes the
    // confirmation away.
    service->end_sale();
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN) << "the confirmation never outlives the sale";
    service->stop();
}

TEST_F(VitaleServiceTest, StaleCardIsIgnoredAndTheServiceStaysReady)
{
    // After the removal of 3, the script sends 3 again and then the older 2. The service forwards
    // both, the arbiter declines them, and this is not treated as an error of the worker.
    auto service = service_for({READY, card_line(3, {"Jean"}), "{\"type\":\"removed\",\"generation\":3}\n",
                                card_line(3, {"Jean"}), card_line(2, {"Jean"}), HEARTBEAT, WAIT_INPUT});
    service->start();
    ASSERT_TRUE(arbiter_->wait_calls(4));
    EXPECT_EQ(arbiter_->calls(), (std::vector<std::string>{"card 3", "removed 3", "card 3", "card 2"}));
    EXPECT_EQ(service->status(), ServiceStatus::ready);
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN) << "a removed card is never taken again";
    service->stop();
}

TEST_F(VitaleServiceTest, SilenceFromTheLaunchOrBetweenLinesIsATimeout)
{
    // The first round never sends a line, so the silence counts from the launch. In the second
    // round it counts from the handshake. The clock keeps its advance between rounds, so only
    // differences in time matter.
    for (const bool after_handshake : {false, true}) {
        record_ = std::make_shared<LaunchRecord>();
        auto service = service_for(after_handshake ? std::vector<std::string>{READY, WAIT_INPUT}
                                                   : std::vector<std::string>{WAIT_INPUT});
        service->start();
        if (after_handshake) {
            ASSERT_TRUE(service->wait_for_status(ServiceStatus::ready, GENEROUS_WAIT));
        }
        // Once the clock is read again, the supervisor measures the silence from the time it holds now.
        ASSERT_TRUE(clock_->wait_more_reads(2));
        clock_->advance(DEFAULT_SILENCE_LIMIT - 0.1);
        // Two more reads mean that the supervisor has looked at the new time at least once.
        // Without this wait, the status could be checked before the advance had any effect.
        ASSERT_TRUE(clock_->wait_more_reads(2));
        EXPECT_EQ(service->status(), after_handshake ? ServiceStatus::ready : ServiceStatus::pending);
        // Brings the silence to the limit itself: 0.1 second less was still accepted, and reaching
        // the limit ends supervision.
        clock_->advance(0.1);
        ASSERT_TRUE(service->wait_until_finished(GENEROUS_WAIT));
        EXPECT_EQ(service->status(), ServiceStatus::timeout) << after_handshake;
        EXPECT_EQ(record_->stdin_closes, 1);
    }
}

TEST_F(VitaleServiceTest, StopClosesTheWorkersInputAndReturnsPromptly)
{
    auto service = service_for({READY, WAIT_INPUT});
    service->start();
    ASSERT_TRUE(service->wait_for_status(ServiceStatus::ready, GENEROUS_WAIT));
    // Measured with the real clock, since the one given to the service stands still during this
    // test.
    const auto before = std::chrono::steady_clock::now();
    service->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::duration<double>(STOP_WAIT));
    // A wait of zero only asks whether supervision is over, so stop must have seen it end before
    // returning.
    EXPECT_TRUE(service->wait_until_finished(0.0));
    EXPECT_EQ(service->status(), ServiceStatus::stopped);
    EXPECT_EQ(record_->stdin_closes, 1);
    EXPECT_EQ(record_->kills, 0);
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN);
    // A stopped service cannot be started again: the number of launches stays at one.
    service->start();
    EXPECT_EQ(record_->launches, 1);
}

TEST_F(VitaleServiceTest, FailingArbiterGivesTheOcrBackAndShutsTheWorkerDown)
{
    auto service = service_for({READY, WAIT_INPUT});
    service->start();
    ASSERT_TRUE(service->wait_for_status(ServiceStatus::ready, GENEROUS_WAIT));
    arbiter_->fail_resolve = true;
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN);
    // The failure shows at once, before the worker has gone. The check after the wait shows that
    // the orderly shutdown does not replace it with a status such as worker_stopped.
    EXPECT_EQ(service->status(), ServiceStatus::identity_error);
    ASSERT_TRUE(service->wait_until_finished(GENEROUS_WAIT));
    EXPECT_EQ(service->status(), ServiceStatus::identity_error);
    EXPECT_EQ(record_->stdin_closes, 1);
    arbiter_->fail_resolve = false;
    EXPECT_EQ(service->resolve(OCR_JEAN, true), OCR_JEAN) << "no card consulted after the failure";
}

TEST_F(VitaleServiceTest, WorkerThatIgnoresItsClosedInputIsLeftRunningAfterTheGrace)
{
    // Set before the launch, so the fixture ends the child even if a check below leaves the test
    // early.
    lingering_ = true;
    auto service = service_for({READY, LINGER});
    service->start();
    ASSERT_TRUE(service->wait_for_status(ServiceStatus::ready, GENEROUS_WAIT));
    ASSERT_TRUE(clock_->wait_more_reads(1));
    clock_->advance(DEFAULT_SILENCE_LIMIT);
    ASSERT_TRUE(service->wait_for_status(ServiceStatus::timeout, GENEROUS_WAIT));
    // The grace runs on the clock too: move it until the supervisor gives up.
    bool finished = false;
    // Four steps add up to one grace period. The further ones allow for the supervisor starting to
    // count only after some of the advances, and the bound keeps the test from looping for ever.
    for (int step = 0; step < 100 && !finished; ++step) {
        ASSERT_TRUE(clock_->wait_more_reads(1));
        clock_->advance(SHUTDOWN_GRACE / 4);
        // A short real wait that gives the supervisor time to act on the new time before the next
        // step.
        finished = service->wait_until_finished(0.02);
    }
    ASSERT_TRUE(finished);
    // The timeout that began the shutdown is replaced once the grace has passed with the worker
    // still there.
    EXPECT_EQ(service->status(), ServiceStatus::shutdown_timeout);
    EXPECT_EQ(record_->stdin_closes, 1);
    EXPECT_EQ(record_->kills, 0);
    // Signal 0 delivers nothing and only tests whether the process exists. The child sleeps for 30
    // real seconds after its input closes, so this check has to come within that time.
    EXPECT_EQ(::kill(static_cast<pid_t>(record_->pid.load()), 0), 0) << "the worker is not killed";
}

} // namespace
} // namespace velmora::identity::vitale
