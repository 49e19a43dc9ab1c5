// The program under test as a child of the simulation: its environment, its output and errors line by line, its
// quit request and the kill of a program that ignores it. A shell script stands in for velmora_wp.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/counter_process.h"

namespace counter_process_test {

using velmora::sim::CounterProcess;
using namespace std::chrono_literals;

// An upper bound for waits that are expected to succeed, so a slow machine does not fail them; the
// kill test uses its own short limit.
constexpr auto GENEROUS = 30s;

// Writes `body` as an executable shell script and returns its path. The file name is fixed, so a
// second call with the same folder overwrites the first script, and the folder must outlive the
// program run from it.
std::string script(const QTemporaryDir& folder, const std::string& body)
{
    const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / "counter.sh";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the script runs; Linux refuses to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path.string();
}

TEST(CounterProcess, GivesItsEnvironmentReadsOutputAndErrorsAndEndsOnTheQuitRequest)
{
    // Declared before the counter, so it is destroyed after it: the script's folder is still there
    // while the counter is torn down.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ::setenv("VELMORA_SKIP_SINGLE_INSTANCE", "1", 1);
    ::setenv("VELMORA_COUNTER_PROCESS_TEST_REMOVED", "inherited", 1);
    // The sink lambda holds a reference to this vector, so it has to be declared before the
    // counter.
    std::vector<std::string> sunk;
    CounterProcess counter(
        script(folder, "trap 'echo quitting >&2; exit 3' TERM\n"
                       "echo \"[$VELMORA_SIM_DESK][${VELMORA_COUNTER_PROCESS_TEST_REMOVED-unset}]"
                       "[${VELMORA_SKIP_SINGLE_INSTANCE-unset}]\"\n"
                       "printf 'warning\\r\\n' >&2\necho running\n"
                       "while :; do sleep 0.05; done\n"),
        {{"VELMORA_SIM_DESK", "/tmp/a b/desk.json"}, {"VELMORA_COUNTER_PROCESS_TEST_REMOVED", std::nullopt}},
        [&sunk](const std::string& line) { sunk.push_back(line); });
    // The result is kept and asserted only after both variables are unset, since a failing ASSERT
    // returns at once and would leave them set for later tests.
    const bool started = counter.start();
    ::unsetenv("VELMORA_SKIP_SINGLE_INSTANCE");
    ::unsetenv("VELMORA_COUNTER_PROCESS_TEST_REMOVED");
    ASSERT_TRUE(started);
    // The script sets its trap before it prints "running", so once this line is seen the quit
    // request cannot arrive too early.
    ASSERT_TRUE(counter.wait_for("running", GENEROUS, {})) << counter.output();
    EXPECT_TRUE(counter.running());

    bool quitting_seen = false;
    EXPECT_EQ(counter.stop(GENEROUS, "quitting", [&quitting_seen] { quitting_seen = true; }), 3);
    EXPECT_TRUE(quitting_seen);
    EXPECT_FALSE(counter.running());
    // `${NAME-unset}` prints "unset" only for a variable that does not exist, not for an empty
    // one. The third bracket shows that VELMORA_SKIP_SINGLE_INSTANCE is withheld although the map
    // above does not name it. "warning" was written with a carriage return and is expected without
    // it.
    const std::vector<std::string> expected{"[/tmp/a b/desk.json][unset][unset]", "warning", "running", "quitting"};
    EXPECT_EQ(counter.lines(), expected);
    EXPECT_EQ(sunk, expected);
}

TEST(CounterProcess, RunsInItsOwnFolderAndThroughALauncherTheQuitRequestReachesTheProgramItself)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path own = std::filesystem::path(folder.path().toStdString()) / "session" / "home";
    std::filesystem::create_directories(own);
    // A launcher that runs the program as its child and ends with its code, as a tracer does; it dies of the quit
    // request itself.
    CounterProcess counter(script(folder,
                                  "trap 'echo quitting; exit 3' TERM\npwd\necho x > relative.txt\n"
                                  "echo running\nwhile :; do sleep 0.05; done\n"),
                           {}, {}, {}, own, {"/bin/sh", "-c", "\"$0\"; exit $?"});
    ASSERT_TRUE(counter.start());
    ASSERT_TRUE(counter.wait_for("running", GENEROUS, {})) << counter.output();
    EXPECT_EQ(counter.lines().front(), own.string());
    EXPECT_TRUE(std::filesystem::exists(own / "relative.txt"));
    // 3 comes from the script's own trap, handed on by the launcher's `exit $?`. A launcher ended
    // by the signal would not give that code.
    EXPECT_EQ(counter.stop(GENEROUS), 3) << counter.output();
    EXPECT_TRUE(counter.seen("quitting")) << counter.output();
}

TEST(CounterProcess, AProgramThatIgnoresTheQuitRequestIsKilled)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CounterProcess counter(script(folder, "trap '' TERM\necho running\nwhile :; do sleep 0.05; done\n"), {}, {});
    ASSERT_TRUE(counter.start());
    ASSERT_TRUE(counter.wait_for("running", GENEROUS, {}));
    // The wait has to run out here, so it is kept short; -1 stands for a program that had to be
    // killed instead of an exit code.
    EXPECT_EQ(counter.stop(200ms), -1);
    EXPECT_FALSE(counter.running());
}

TEST(CounterProcess, AProgramThatEndsByItselfGivesItsCodeAndLastLines)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CounterProcess counter(script(folder, "echo one\necho two\nprintf 'no line feed'\nexit 7\n"), {}, {});
    ASSERT_TRUE(counter.start());
    EXPECT_EQ(counter.wait_for_end({}), 7);
    // The last output has no line feed, so it does not count as a line.
    EXPECT_EQ(counter.lines(), (std::vector<std::string>{"one", "two"}));

    CounterProcess missing((std::filesystem::path(folder.path().toStdString()) / "absent").string(), {}, {});
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.running());
}

TEST(CounterProcess, LibfaketimesSharedClockAndSemaphoreAreRemovedOnceTheProgramHasEnded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no shared-memory folder to write in";
    }
    // What libfaketime leaves behind it, named after the program's own process id.
    CounterProcess counter(script(folder,
                                  "touch /dev/shm/faketime_shm_$$ /dev/shm/sem.faketime_sem_$$\n"
                                  "echo \"pid $$\"\nwhile :; do sleep 0.05; done\n"),
                           {}, {});
    ASSERT_TRUE(counter.start());
    ASSERT_TRUE(counter.wait_for("pid ", GENEROUS, {}));
    // The script prints this line after its `touch`, so both files exist by now. "pid 4321" cut at
    // 4 gives 4321.
    const long pid = std::stol(counter.lines().back().substr(4));
    const auto leftovers = velmora::sim::faketime_leftovers(pid);
    ASSERT_EQ(leftovers,
              (std::vector<std::filesystem::path> {"/dev/shm/faketime_shm_" + std::to_string(pid),
                                                   "/dev/shm/sem.faketime_sem_" + std::to_string(pid)}));
    // Checked before the stop, otherwise their absence afterwards would prove nothing.
    for (const auto& leftover : leftovers) {
        EXPECT_TRUE(std::filesystem::exists(leftover)) << leftover;
    }
    counter.stop(GENEROUS);
    for (const auto& leftover : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
    }
}

} // namespace counter_process_test
