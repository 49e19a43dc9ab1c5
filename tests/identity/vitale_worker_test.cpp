/*
 * Runs the card worker against a scripted reader, a control stream opened by hand and a manual
 * clock, and compares its exit status and the exact text it writes. A fixture test passes a list
 * of steps to run_with, options_for wraps them in a reader factory, and each poll plays the next
 * step. The worker owns and destroys the reader, so counts of polls and closes survive in a shared
 * record. The control channel and the stop event are shared with the worker's control thread,
 * which can outlive the call that started it. The last test checks command line recognition alone.
 */
#include "identity/vitale/worker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "identity/vitale/identity.h"

namespace velmora::identity::vitale {
namespace vitale_worker_test {

using nlohmann::json;

// Upper limit for waiting on the control thread. A wait ends as soon as the event is set, so the
// full time passes only when a test is about to fail.
constexpr double GENEROUS_WAIT = 30.0;
// Compared as text, so key order and spacing count. The newline is a separate ordinary literal
// because a raw string would keep the backslash and the n as two characters.
const std::string READY_LINE = R"({"type":"ready","version":1,"read_only":true,"shared_access":true,"leave_card":true})"
                               "\n";
const std::string SDK_MISSING_LINE = "{\"type\":\"unavailable\",\"code\":\"sdk_missing\"}\n";
const std::string READER_ERROR_LINE = "{\"type\":\"unavailable\",\"code\":\"reader_error\"}\n";

// A control stream whose one read blocks until the test ends it with the end of the stream or with a byte, as the
// worker's standard input does until the service closes it. The stream is shared with the worker's control thread,
// which may still be reading it after the worker has returned; the channel's end releases any read still blocked.
class ControlChannel {
public:
    ControlChannel() = default;
    // A copy would share the same buffer, and destroying either channel would then end the read of
    // the other.
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;
    ~ControlChannel() { close(); }

    std::shared_ptr<std::istream> stream() const { return stream_; }
    // Gives up the channel's own share of the stream; the control still works.
    void drop_stream() { stream_.reset(); }
    // Has no effect once a byte has been sent, because the buffer keeps the first value it was
    // given.
    void close() { buffer_->release(std::char_traits<char>::eof()); }
    void send_byte() { buffer_->release('x'); }

private:
    class Buffer : public std::streambuf {
    public:
        // The first call decides the outcome and later ones are ignored, so the destructor's close
        // cannot turn a byte already sent into an end of stream.
        void release(int_type value)
        {
            const std::lock_guard lock(mutex_);
            if (!released_) {
                released_ = value;
                changed_.notify_all();
            }
        }

    protected:
        // Called by the stream when it has no character left to give. The released value is never
        // cleared, so after the first release no read blocks again: the end stays the end, and the
        // byte is offered anew.
        int_type underflow() override
        {
            std::unique_lock lock(mutex_);
            // The condition is tested before sleeping, so a release that came before the read is
            // not missed.
            changed_.wait(lock, [&]() { return released_.has_value(); });
            if (*released_ == traits_type::eof()) {
                return traits_type::eof();
            }
            byte_ = traits_type::to_char_type(*released_);
            // Makes a one-character read area out of the member byte_, which lives as long as the
            // buffer, so the pointers stay valid after the lock is gone.
            setg(&byte_, &byte_, &byte_ + 1);
            return *released_;
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        // Empty while reads must block. It holds int_type rather than char so that the end of the
        // stream differs from every character.
        std::optional<int_type> released_;
        char byte_ = 0;
    };

    // A stream that owns its buffer.
    class Stream : public std::istream {
    public:
        // The base class is initialised before the member, so get() reads the pointer before the
        // shared pointer is moved away.
        explicit Stream(std::shared_ptr<Buffer> buffer) : std::istream(buffer.get()), buffer_(std::move(buffer)) {}

    private:
        std::shared_ptr<Buffer> buffer_;
    };

    // Must stay declared before stream_, whose initialiser uses it. This second share of the
    // buffer is what lets close and send_byte work after drop_stream.
    std::shared_ptr<Buffer> buffer_ = std::make_shared<Buffer>();
    std::shared_ptr<std::istream> stream_ = std::make_shared<Stream>(buffer_);
};

// What the scripted reader went through, kept by the test after the worker has destroyed the reader.
struct ReaderRecord {
    int polls = 0;
    int closes = 0;
};

// One step of the scripted reader: an event (nothing for "nothing happened") or a failure, with an action run
// inside the poll first.
struct PollStep {
    std::optional<json> event{};
    bool fails = false;
    std::function<void()> during_poll{};
};

// Plays its own copy of the steps in order. The clock is held by reference and must outlive the
// reader.
class ScriptedReader final : public CardReader {
public:
    ScriptedReader(ReaderPolicy policy, std::deque<PollStep> steps, std::shared_ptr<ReaderRecord> record,
                   core::ManualClock& clock)
        : policy_(policy), steps_(std::move(steps)), record_(std::move(record)), clock_(clock)
    {
    }

    ReaderPolicy policy() const override { return policy_; }

    std::optional<json> poll(int timeout_ms) override
    {
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(timeout_ms, POLL_TIMEOUT_MS);
        // Counted before anything else, so a poll that throws and the final poll that answers
        // "stop" are included.
        ++record_->polls;
        // Each poll takes the whole cycle, so the worker never waits between cycles.
        clock_.advance(MIN_CYCLE_SECONDS);
        // A script need not end with a stop of its own: one step gives two polls, the step and
        // then this answer.
        if (steps_.empty()) {
            return json{{"type", "stop"}};
        }
        PollStep step = std::move(steps_.front());
        steps_.pop_front();
        if (step.during_poll) {
            step.during_poll();
        }
        // A failure takes precedence over an event set in the same step.
        if (step.fails) {
            throw std::runtime_error("reader failed");
        }
        return step.event;
    }

    // Throws each time after counting the call, so the tests that expect status 0 also show that a
    // failing close does not change the result.
    void close() override
    {
        ++record_->closes;
        throw std::runtime_error("close errors are ignored");
    }

private:
    ReaderPolicy policy_;
    std::deque<PollStep> steps_;
    std::shared_ptr<ReaderRecord> record_;
    core::ManualClock& clock_;
};

constexpr ReaderPolicy COMPLIANT{.read_only = true, .shared_access = true, .leave_card = true};

// This json type sorts its keys, so the order written here is lost. The nom, prenom, birth_date
// order in the expected output therefore comes from the worker.
json person(const std::string& nom, const std::string& prenom, const std::string& birth_date)
{
    return {{"nom", nom}, {"prenom", prenom}, {"birth_date", birth_date}};
}

// Both parameters are json rather than a number and a list, so that tests can build malformed
// cards, with a generation of true or "3", or a single map as people.
json card(json generation, json people)
{
    return {{"type", "card"}, {"people", std::move(people)}, {"generation", std::move(generation)}};
}

// The entries are identical, so a test that counts them also shows that the worker does not merge
// duplicates.
json people_of(std::size_t count)
{
    json people = json::array();
    for (std::size_t index = 0; index < count; ++index) {
        people.push_back(person("MARTIN", "Enfant", "2010-01-01"));
    }
    return people;
}

class VitaleWorkerTest : public ::testing::Test {
protected:
    struct Outcome {
        int status = -1;
        std::string output{};
    };

    // Runs the worker to its end on the fixture's shared clock, record, stop event and control
    // stream. The output is read once the worker has returned.
    Outcome run_with(std::deque<PollStep> steps, ReaderPolicy policy = COMPLIANT)
    {
        std::ostringstream output;
        const int status = run_vitale_worker(output, options_for(std::move(steps), policy));
        return {status, output.str()};
    }

    WorkerOptions options_for(std::deque<PollStep> steps, ReaderPolicy policy)
    {
        // The factory is not mutable, so its captured steps are const and each reader gets a fresh
        // copy from the first step on. It also captures the fixture, which must outlive the
        // options.
        return {
            .reader_factory = [this, policy, steps = std::move(steps)]() {
                return std::make_unique<ScriptedReader>(policy, steps, record_, clock_);
            },
            .control = control_.stream(),
            .standard_input = {},
            .clock = &clock_,
            .stop_event = stop_,
        };
    }

    core::ManualClock clock_;
    std::shared_ptr<core::Event> stop_ = std::make_shared<core::Event>();
    std::shared_ptr<ReaderRecord> record_ = std::make_shared<ReaderRecord>();
    // Declared last and so destroyed first: a control read still blocked is released while the
    // fixture's other members exist.
    ControlChannel control_;
};

// No reader factory is given, so the worker falls back on its default. A missing SDK ends with
// status 0, unlike a reader error, which gives 1. The "x" would be consumed by a control thread;
// peek finds it still there.
TEST_F(VitaleWorkerTest, DeliveredWorkerReportsTheMissingSdkAndNothingElse)
{
    const auto control = std::make_shared<std::istringstream>("x");
    std::ostringstream output;
    EXPECT_EQ(run_vitale_worker(output, {.control = control}), 0);
    EXPECT_EQ(output.str(), SDK_MISSING_LINE);
    EXPECT_EQ(control->peek(), 'x') << "no control thread runs without a reader";
    EXPECT_THROW(official_reader(), SdkUnavailable);
}

TEST_F(VitaleWorkerTest, ReaderEventsBecomeCompactAsciiLinesInOrder)
{
    // An empty poll gives a heartbeat, the spaces around " Lefèvre " are trimmed, and the stop
    // ends the loop without a line. That makes four polls for five steps.
    const Outcome outcome = run_with({
        {.event = std::nullopt},
        {.event = card(7, json::array({person(" Lefèvre ", "Zoé", "1985-03-09"), person("LEFEVRE", "Noé", "2015-12-31")}))},
        {.event = json{{"type", "removed"}, {"generation", 7}}},
        {.event = json{{"type", "stop"}}},
        {.event = std::nullopt}, // never polled: the reader asked to stop
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output,
              READY_LINE + "{\"type\":\"heartbeat\"}\n" +
                  R"({"type":"card","generation":7,"people":[{"nom":"Lef\u00e8vre","prenom":"Zo\u00e9","birth_date":"1985-03-09"},)"
                  R"({"nom":"LEFEVRE","prenom":"No\u00e9","birth_date":"2015-12-31"}]})"
                  "\n"
                  "{\"type\":\"removed\",\"generation\":7}\n");
    EXPECT_EQ(record_->polls, 4);
    EXPECT_EQ(record_->closes, 1);
}

TEST_F(VitaleWorkerTest, SixteenPeopleAreTheMost)
{
    const Outcome outcome = run_with({{.event = card(1, people_of(MAX_PEOPLE))}});
    EXPECT_EQ(outcome.status, 0);
    // After the ready line just one card line may follow, since parse throws if a second document
    // comes after the first.
    EXPECT_EQ(json::parse(outcome.output.substr(READY_LINE.size()))["people"].size(), MAX_PEOPLE);
}

TEST_F(VitaleWorkerTest, ReaderThatDoesNotStateItsPolicyIsRefused)
{
    // Each policy clears a single flag, so each flag is shown to be enough for a refusal. The
    // record is zeroed per round because the rounds share it. The refused reader is closed though
    // never polled.
    for (const ReaderPolicy policy : {ReaderPolicy{.read_only = false, .shared_access = true, .leave_card = true},
                                      ReaderPolicy{.read_only = true, .shared_access = false, .leave_card = true},
                                      ReaderPolicy{.read_only = true, .shared_access = true, .leave_card = false}}) {
        *record_ = {};
        const Outcome outcome = run_with({}, policy);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, READER_ERROR_LINE) << "no ready line before the refusal";
        EXPECT_EQ(record_->polls, 0);
        EXPECT_EQ(record_->closes, 1);
    }
}

// The failure comes before any reader exists. The exception's own text, "driver", does not reach
// the output.
TEST_F(VitaleWorkerTest, FactoryFailuresOtherThanTheSdkAreReaderErrors)
{
    std::ostringstream output;
    const int status = run_vitale_worker(output, {
        .reader_factory = []() -> std::unique_ptr<CardReader> { throw std::runtime_error("driver"); },
        .control = control_.stream(),
        .standard_input = {},
        .clock = &clock_,
        .stop_event = stop_,
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output.str(), READER_ERROR_LINE);
}

TEST_F(VitaleWorkerTest, InvalidReaderEventEndsWithReaderError)
{
    // Each entry breaks one rule of an otherwise usable event. The generation must be a positive
    // integer: 0, -3, true, "3" and even 2.0 are refused. The people must be a list of 1 to
    // MAX_PEOPLE entries.
    const std::vector<std::pair<std::string, PollStep>> cases = {
        {"no people", {.event = card(1, json::array())}},
        {"17 people", {.event = card(1, people_of(MAX_PEOPLE + 1))}},
        {"people not a list", {.event = card(1, person("MARTIN", "Paul", "1970-01-01"))}},
        {"people missing", {.event = json{{"type", "card"}, {"generation", 1}}}},
        {"generation true", {.event = card(true, people_of(1))}},
        {"generation 0", {.event = card(0, people_of(1))}},
        {"generation -3", {.event = card(-3, people_of(1))}},
        {"generation text", {.event = card("3", people_of(1))}},
        {"generation 2.0", {.event = card(2.0, people_of(1))}},
        {"removed generation 0", {.event = json{{"type", "removed"}, {"generation", 0}}}},
        {"removed without generation", {.event = json{{"type", "removed"}}}},
        {"date without its zero", {.event = card(1, json::array({person("MARTIN", "Paul", "1970-1-01")}))}},
        {"name without a letter", {.event = card(1, json::array({person("1234", "Paul", "1970-01-01")}))}},
        {"unknown type", {.event = json{{"type", "inserted"}}}},
        {"not a map", {.event = json::array({"card"})}},
        {"poll raises", {.fails = true}},
    };
    for (const auto& [name, step] : cases) {
        *record_ = {};
        // The first empty step yields a heartbeat, which proves the loop was running. The bad step
        // ends it, so the third is never reached and the count stays at two polls.
        const Outcome outcome = run_with({{.event = std::nullopt}, step, {.event = std::nullopt}});
        EXPECT_EQ(outcome.status, 1) << name;
        EXPECT_EQ(outcome.output, READY_LINE + "{\"type\":\"heartbeat\"}\n" + READER_ERROR_LINE) << name;
        EXPECT_EQ(record_->polls, 2) << name;
        EXPECT_EQ(record_->closes, 1) << name;
    }
}

TEST(VitaleWorkerControlTest, ControlStreamEndingOrYieldingAByteDuringAPollDropsItsEvent)
{
    // Each round builds its own clock, event and channel, because a channel can be released once
    // and a set stop event would affect the next run.
    for (const bool with_byte : {false, true}) {
        core::ManualClock clock;
        const auto stop = std::make_shared<core::Event>();
        auto record = std::make_shared<ReaderRecord>();
        ControlChannel control;
        // Waiting inside the poll fixes the order of the two threads: the stop event is already
        // set when the card is returned, so the worker must drop a valid event. If the wait fails,
        // ASSERT leaves only this lambda and the poll goes on.
        auto during_poll = [&]() {
            with_byte ? control.send_byte() : control.close();
            ASSERT_TRUE(stop->wait(GENEROUS_WAIT)) << "the control thread sets the stop event";
        };
        std::deque<PollStep> steps = {
            {.event = std::nullopt},
            {.event = card(4, people_of(1)), .fails = false, .during_poll = during_poll},
            {.event = std::nullopt},
        };
        std::ostringstream output;
        const int status = run_vitale_worker(output, {
            .reader_factory = [&]() { return std::make_unique<ScriptedReader>(COMPLIANT, steps, record, clock); },
            .control = control.stream(),
            .standard_input = {},
            .clock = &clock,
            .stop_event = stop,
        });
        EXPECT_EQ(status, 0) << with_byte;
        EXPECT_EQ(output.str(), READY_LINE + "{\"type\":\"heartbeat\"}\n") << with_byte;
        EXPECT_EQ(record->polls, 2) << with_byte;
        EXPECT_EQ(record->closes, 1) << with_byte;
    }
}

// The worker returns while its control thread still waits for a byte: the thread keeps the stream alive after the
// caller has let go of it, and its read still stops the worker's event when the stream ends.
TEST_F(VitaleWorkerTest, ControlThreadKeepsTheStreamItStillReads)
{
    // A weak pointer observes the stream without keeping it alive. The options passed to the
    // worker are gone after run_with, so once the channel drops its share the control thread's is
    // the one left.
    const std::weak_ptr<std::istream> watched = control_.stream();
    const Outcome outcome = run_with({{.event = json{{"type", "stop"}}}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, READY_LINE);
    // A stop asked for by the reader ends the loop without setting the shared event, so the wait
    // below can only succeed through the control thread.
    EXPECT_FALSE(stop_->is_set());

    control_.drop_stream();
    EXPECT_FALSE(watched.expired()) << "the control thread shares the stream it reads";
    control_.close();
    EXPECT_TRUE(stop_->wait(GENEROUS_WAIT)) << "the control thread still reads its stream";
}

// With another reader and no control stream, nothing reads the standard input: only the reader's "stop" ends the
// loop.
TEST_F(VitaleWorkerTest, OtherReaderWithoutControlStreamRunsNoControlThread)
{
    int standard_input_taken = 0;
    WorkerOptions options = options_for({{.event = std::nullopt}}, COMPLIANT);
    options.control = nullptr;
    // Hands back a real stream if called, so an unwanted call shows in the count.
    options.standard_input = [&]() {
        ++standard_input_taken;
        return control_.stream();
    };
    std::ostringstream output;
    EXPECT_EQ(run_vitale_worker(output, std::move(options)), 0);
    EXPECT_EQ(output.str(), READY_LINE + "{\"type\":\"heartbeat\"}\n");
    EXPECT_EQ(standard_input_taken, 0);
    EXPECT_EQ(record_->polls, 2);
}

TEST_F(VitaleWorkerTest, OutputThatRefusesLinesEndsTheWorkerSilently)
{
    // A stream without a buffer starts in the bad state, so the ready line already fails. The
    // worker then never polls, but still closes the reader.
    std::ostream closed_output(nullptr); // every write fails, as on a pipe the service has closed
    const int status = run_vitale_worker(closed_output, options_for({{.event = std::nullopt}}, COMPLIANT));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(record_->polls, 0);
    EXPECT_EQ(record_->closes, 1);
}

TEST(VitaleWorkerCommandLineTest, WorkerArgumentIsRecognisedAnywhere)
{
    // The match is on the whole argument, at any position after the first: "--vitale-worker=1" and
    // "vitale-worker" do not count.
    const std::vector<std::pair<std::vector<const char*>, bool>> cases = {
        {{"velmora_wp", "--vitale-worker"}, true},
        {{"velmora_wp", "--debug", "--vitale-worker", "x"}, true},
        {{"velmora_wp"}, false},
        {{"--vitale-worker"}, false}, // the program's own name is no argument
        {{"velmora_wp", "--vitale-worker=1", "vitale-worker"}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        // Unlike the argv of main, this array has no null pointer after its last entry, so the
        // count is the only bound on what may be read.
        EXPECT_EQ(is_worker_command_line(static_cast<int>(arguments.size()), arguments.data()), expected)
            << arguments.size();
    }
}

} // namespace
} // namespace velmora::identity::vitale
