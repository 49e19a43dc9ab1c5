// The fail-open barrier: work whose failure is worth one log line, at the level its caller chooses.

#include "core/exception_barrier.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "support/log_capture.h"

namespace velmora::core {
namespace exception_barrier_test {

// The capture and the barrier's logger are both reached by this one name; if they differed, the
// checks on captured lines would find nothing.
const std::string FAIL_OPEN_LOGGER = "fail-open-test";

TEST(FailOpenBarrier, LogsTheCallersLineWithTheFailureAtTheCallersLevel)
{
    const struct {
        const char* label;
        // Held as a std::function so that an empty one can be a case: calling it throws
        // std::bad_function_call, which the barrier has to catch like a failure of the work
        // itself.
        std::function<void()> body;
        spdlog::level::level_enum level;
        // The failure text fills the last placeholder. In the long case, 5000 letters and the 11
        // bytes after them make the 5011 octets told, of which 200 letters are kept.
        std::string line;
    } cases[] = {
        {"standard", [] { throw std::runtime_error("no paper"); }, spdlog::level::warn,
         "[PRINT] failed for P1 (2 tries): no paper"},
        {"not standard", [] { throw 42; }, spdlog::level::debug, "[PRINT] failed for P1 (2 tries): unknown error"},
        {"empty body", std::function<void()>(), spdlog::level::info,
         "[PRINT] failed for P1 (2 tries): bad_function_call"},
        // A thrown text may carry a server's answer or a file's bytes: the line holds its start, on one line.
        {"outside text", [] { throw std::runtime_error(std::string(5000, 'e') + "\n[X] forged"); }, spdlog::level::warn,
         "[PRINT] failed for P1 (2 tries): " + std::string(200, 'e') + "… (5011 octets)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const velmora::testing::LogCapture log(FAIL_OPEN_LOGGER);
        const std::string printer = "P1";

        EXPECT_FALSE(run_fail_open(logger(FAIL_OPEN_LOGGER), c.level, c.body, "[PRINT] failed for {} ({} tries): {}",
                                   printer, 2));

        const auto lines = log.lines();
        // Ends the test when it fails, since lines[0] below needs a line to exist.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].text, c.line);
    }
}

TEST(FailOpenBarrier, WorkThatReturnsRunsOnceAndLogsNothing)
{
    const velmora::testing::LogCapture log(FAIL_OPEN_LOGGER);
    int runs = 0;

    EXPECT_TRUE(run_fail_open(logger(FAIL_OPEN_LOGGER), spdlog::level::warn, [&] { ++runs; }, "[X] failed: {}"));

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FailOpenBarrier, FailureTextNamesWhatWasThrown)
{
    EXPECT_EQ(failure_text_of([] {}), std::nullopt);
    EXPECT_EQ(failure_text_of([] { throw std::invalid_argument("bad port"); }), "bad port");
    // A thrown std::string does not derive from std::exception, so its words are not taken and the
    // default text is given.
    EXPECT_EQ(failure_text_of([] { throw std::string("not an exception"); }), "unknown error");
    EXPECT_EQ(exception_text(std::make_exception_ptr(std::out_of_range("index 3"))), "index 3");
    // The second argument replaces the default words for a thrown value that is no std::exception.
    EXPECT_EQ(exception_text(std::make_exception_ptr(7), "unknown exception"), "unknown exception");
}

} // namespace exception_barrier_test
} // namespace velmora::core
