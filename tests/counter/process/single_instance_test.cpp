/*
 * Checks that one copy of the program runs per data folder, held by a lock on a file there or,
 * with byte-range locks turned off, by the process id recorded in it. ensure_single_instance
 * answers with a variant: a held lock, the file's path in the fallback, or monostate when the
 * caller holds nothing. Monostate alone does not tell a refused start from one that goes on
 * without a lock, so the tests read the recorded exit statuses as well. The last test starts this
 * binary again as a real second process, whose exit code carries the outcome.
 */
#include "counter/process/single_instance.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/utf8_path.h"
#include "support/program_run.h"

namespace velmora::counter {
namespace single_instance_test {

namespace fs = std::filesystem;

// The child copy: this test binary run again with a filter on SingleInstanceChild and the data folder in this
// variable. It takes the program's lock with the real process environment and the real exit.
constexpr const char* CHILD_DATA_DIR_ENV = "VELMORA_TEST_SINGLE_INSTANCE_DIR";
// Both codes differ from 0, the status of a refused start, and from 1, which GoogleTest returns
// for a failed run, so the parent can tell the outcomes apart.
constexpr int CHILD_HOLDS_LOCK = 7;
constexpr int CHILD_WITHOUT_LOCK = 8;

TEST(SingleInstanceChild, TakesTheProgramLock)
{
    const char* data_dir = std::getenv(CHILD_DATA_DIR_ENV);
    // In an ordinary run of the whole binary the variable is unset and the test skips, so it takes
    // no lock.
    if (data_dir == nullptr) {
        GTEST_SKIP() << "only run as the second copy started by SingleInstanceProcessTest";
    }
    const auto handle = ensure_single_instance({.name = PROGRAM_LOCK_NAME, .data_dir = data_dir});
    // Reached only when the call above returned; a refused start has already left with status 0.
    // _Exit ends the process at once, without destructors or GoogleTest's own status. The system
    // then frees the lock, and the file keeps the child's id for the parent to read.
    std::_Exit(std::holds_alternative<platform::InstanceFileLock>(handle) ? CHILD_HOLDS_LOCK : CHILD_WITHOUT_LOCK);
}

// The map moves into the returned lookup, which therefore stays valid after the call. An absent
// name gives nullopt while a variable set to empty text gives that text, so tests can use both
// cases.
platform::EnvironmentLookup environment_of(std::map<std::string, std::string> variables)
{
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    };
}

std::string own_pid_text()
{
    return std::to_string(platform::current_process_id());
}

// Each test has its own temporary folder. The data folder lies two levels below it and is not
// created here, so a test can see whether a start made it.
class SingleInstanceTest : public ::testing::Test {
protected:
    fs::path data_dir() const { return fs::path(dir_.path().toStdString()) / "ProgramData" / "Velmora"; }
    fs::path program_lock() const { return lock_file_path(data_dir(), PROGRAM_LOCK_NAME); }

    std::string lock_content() const { return core::read_file_bytes(program_lock()).value_or("<missing>"); }

    // The ASSERT leaves only this helper when it fails; the calling test goes on.
    void write_lock(const std::string& content) const
    {
        fs::create_directories(data_dir());
        ASSERT_TRUE(core::unheld::write_file_atomic(program_lock(), content));
    }

    SingleInstanceOptions options()
    {
        // The exit given here returns, unlike a real one, so a refused start comes back to the
        // test with monostate and its status in exits_. It captures the fixture, so the options
        // must not outlive it.
        return {
            .name = PROGRAM_LOCK_NAME,
            .data_dir = data_dir(),
            .environment = environment_of({}),
            .exit = [this](int status) { exits_.push_back(status); },
        };
    }

    QTemporaryDir dir_;
    std::vector<int> exits_;
};

TEST_F(SingleInstanceTest, AnyNonEmptySkipValueTurnsTheLockOff)
{
    // The value is not interpreted: "0", "false" and a single blank turn the lock off just as "1"
    // does.
    for (const char* value : {"1", "0", "false", " "}) {
        SCOPED_TRACE(value);
        auto opts = options();
        opts.environment = environment_of({{SKIP_SINGLE_INSTANCE_ENV, value}});
        EXPECT_TRUE(std::holds_alternative<std::monostate>(ensure_single_instance(opts)));
        // Looks one level above the data folder, which shows that the skip is decided before any
        // folder is made.
        EXPECT_FALSE(fs::exists(data_dir().parent_path())) << "no folder may be touched";
    }
    EXPECT_TRUE(exits_.empty());

    // A variable set to empty text counts as unset, so the lock is taken.
    auto empty_value = options();
    empty_value.environment = environment_of({{SKIP_SINGLE_INSTANCE_ENV, ""}});
    EXPECT_TRUE(std::holds_alternative<platform::InstanceFileLock>(ensure_single_instance(empty_value)));
}

TEST_F(SingleInstanceTest, TakesTheLockAndReplacesAnyRecordedContent)
{
    // With the real lock the recorded text does not decide anything: no file, empty text, letters,
    // a number with a line end and two numbers all give way to the own id.
    const std::vector<std::optional<std::string>> previous = {std::nullopt, "", "abc", "999999\n", "12 34"};
    for (const auto& content : previous) {
        SCOPED_TRACE(content.value_or("<no file>"));
        if (content) {
            write_lock(*content);
        }
        const auto handle = ensure_single_instance(options());
        ASSERT_TRUE(std::holds_alternative<platform::InstanceFileLock>(handle));
        EXPECT_EQ(std::get<platform::InstanceFileLock>(handle).path(), program_lock());
        EXPECT_EQ(lock_content(), own_pid_text()) << "the own id, in decimal, with no line end";
        // The handle is still open here and is released at the end of the round; the next round
        // locks a newly made file.
        fs::remove_all(dir_.path().toStdString() + "/ProgramData");
    }
    EXPECT_TRUE(exits_.empty());
}

TEST_F(SingleInstanceTest, DefaultNameAndMissingParentsAreCreated)
{
    auto opts = options();
    // Puts back the struct's own default name, which options() had replaced; the file expected
    // below is that name with ".lock" added.
    opts.name = SingleInstanceOptions{}.name;
    const auto handle = ensure_single_instance(opts);
    ASSERT_TRUE(std::holds_alternative<platform::InstanceFileLock>(handle));
    EXPECT_EQ(core::read_file_bytes(data_dir() / "VelmoraUI.lock"), own_pid_text());
}

TEST_F(SingleInstanceTest, HeldLockEndsWithStatusZeroAndLeavesTheFileAlone)
{
    // The lock belongs to the open file, so a second open in this same process meets it as another copy would.
    write_lock("4242");
    const auto first = platform::InstanceFileLock::try_acquire(program_lock());
    ASSERT_TRUE(first.has_value());

    const auto second = ensure_single_instance(options());

    // Status 0 together with monostate is the mark of a refused start. The recorded "4242" is not
    // this process's id, so a rewrite would show.
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(second));
    EXPECT_EQ(lock_content(), "4242");
}

TEST_F(SingleInstanceTest, AStopOfTheStartIsShownInAWindowThenThrown)
{
    std::vector<std::pair<std::string, std::string>> shown;
    auto opts = options();
    opts.notice = [&shown](const std::string& title, const std::string& text) { shown.emplace_back(title, text); };

    // A data folder that cannot be made.
    fs::create_directories(data_dir().parent_path());
    // A plain file now stands at the data folder's path, so the folder cannot be created and the
    // start has to stop.
    ASSERT_TRUE(core::unheld::write_file_atomic(data_dir(), "a file where the folder should be"));
    EXPECT_THROW(ensure_single_instance(opts), fs::filesystem_error);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].first, LOCK_STOP_TITLE);
    // rfind with position 0 can match only at the start, which makes this a prefix check; the rest
    // of the text varies.
    EXPECT_EQ(shown[0].second.rfind("Velmora ne peut pas démarrer : son fichier de verrou ", 0), 0U) << shown[0].second;

    // A folder at the lock file's name.
    fs::remove(data_dir());
    // The folder has something inside, so the later check can show that the start did not clear it
    // out of the way.
    fs::create_directories(program_lock() / "kept");
    EXPECT_THROW(ensure_single_instance(opts), std::system_error);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1].second, lock_stop_text(program_lock(), core::EntryKind::folder, ""));
    EXPECT_NE(shown[1].second.find("un dossier porte le nom de son fichier de verrou ("
                                   + core::utf8_of_path(program_lock()) + ")"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(program_lock() / "kept"));
    EXPECT_TRUE(exits_.empty());

    // A first copy that holds the lock ends the start silently.
    fs::remove_all(program_lock());
    const auto first = platform::InstanceFileLock::try_acquire(program_lock());
    ASSERT_TRUE(first.has_value());
    static_cast<void>(ensure_single_instance(opts));
    EXPECT_EQ(exits_, std::vector<int>{0});
    // Still two: a held lock is no error, so it adds an exit with status 0 but no window.
    EXPECT_EQ(shown.size(), 2U);
}

TEST_F(SingleInstanceTest, FallbackProbesTheRecordedProcessId)
{
    constexpr platform::ProcessId LIVE = 4242;
    struct Case {
        const char* what;
        std::optional<std::string> content;
        // The ids passed to process_exists, in order. An empty list shows that the text was
        // refused before any process was looked up.
        std::vector<platform::ProcessId> probed;
        bool first_copy_runs;
    };
    // "-4242" would meet the live id if the sign were dropped, and the twenty-digit number must be
    // refused, not wrapped into some other id. Blanks and line ends around a number are accepted.
    const std::vector<Case> cases = {
        {"no lock file", std::nullopt, {}, false},
        {"empty file", "", {}, false},
        {"letters", "abc", {}, false},
        {"signed number", "-4242", {}, false},
        {"too large for a process id", "99999999999999999999", {}, false},
        {"stale id", "1234", {1234}, false},
        {"live id with blanks", " 4242\r\n", {LIVE}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous row's file, which may hold "777" and would otherwise be read as this
        // row's content.
        fs::remove_all(data_dir());
        exits_.clear();
        if (c.content) {
            write_lock(*c.content);
        }
        std::vector<platform::ProcessId> probed;
        auto opts = options();
        // Selects the fallback that goes by the recorded id instead of a lock on the open file.
        opts.byte_range_lock = false;
        opts.own_pid = 777;
        opts.process_exists = [&probed](platform::ProcessId pid) {
            probed.push_back(pid);
            return pid == LIVE;
        };

        const auto handle = ensure_single_instance(opts);

        EXPECT_EQ(probed, c.probed);
        if (c.first_copy_runs) {
            EXPECT_EQ(exits_, std::vector<int>{0});
            EXPECT_TRUE(std::holds_alternative<std::monostate>(handle));
            EXPECT_EQ(lock_content(), *c.content);
        } else {
            EXPECT_TRUE(exits_.empty());
            // In the fallback the handle is the file's path, and the own id has replaced the
            // unusable or stale text.
            ASSERT_TRUE(std::holds_alternative<fs::path>(handle));
            EXPECT_EQ(std::get<fs::path>(handle), program_lock());
            EXPECT_EQ(lock_content(), "777");
        }
    }
}

TEST_F(SingleInstanceTest, FallbackThatCannotWriteGoesOnWithoutLock)
{
    fs::create_directories(program_lock() / "in the way");
    // The probe answers true for any id, so an id read from somewhere would show up as a recorded
    // exit.
    const auto handle = probe_instance_file(program_lock(), 777, [](platform::ProcessId) { return true; },
                                            [this](int status) { exits_.push_back(status); });
    EXPECT_TRUE(std::holds_alternative<std::monostate>(handle));
    EXPECT_TRUE(exits_.empty());
}

// A real second process: locks are released by the operating system when their holder ends.
class SingleInstanceProcessTest : public SingleInstanceTest {
protected:
    // Gives the child's exit code, or -1 when it did not end within 30 s, a value no test expects.
    // The checks are EXPECT because an ASSERT cannot be used in a function that returns a value.
    int run_second_copy(std::optional<std::string> skip_value = std::nullopt)
    {
        platform::ChildProcessOptions options {.program = QCoreApplication::applicationFilePath().toStdString(),
                                               .arguments
                                               = {"--gtest_filter=SingleInstanceChild.*", "--gtest_brief=1"}};
        options.environment = {{CHILD_DATA_DIR_ENV, data_dir().string()}};
        if (skip_value) {
            options.environment.emplace_back(SKIP_SINGLE_INSTANCE_ENV, *skip_value);
        } else {
            // A skip variable inherited from the shell that runs the tests would turn the child's
            // lock off and give 8 where 0 or 7 is expected.
            options.removed_environment = {SKIP_SINGLE_INSTANCE_ENV};
        }
        velmora::testing::ProgramRun child(std::move(options));
        const auto exit = child.wait_for_exit(std::chrono::seconds(30));
        EXPECT_TRUE(exit) << child.output();
        EXPECT_FALSE(exit && exit->signalled) << child.output();
        return exit ? exit->code : -1;
    }
};

TEST_F(SingleInstanceProcessTest, SecondCopyEndsWithStatusZeroWhileTheFirstRuns)
{
    auto first = ensure_single_instance(options());
    ASSERT_TRUE(std::holds_alternative<platform::InstanceFileLock>(first));

    EXPECT_EQ(run_second_copy(), 0);
    EXPECT_EQ(lock_content(), own_pid_text()) << "the second copy must not touch the file";

    EXPECT_EQ(run_second_copy("0"), CHILD_WITHOUT_LOCK) << "the lock is turned off";

    // The first copy ends: the file still names it, and the next start takes the lock over that stale id.
    first = std::monostate{};
    EXPECT_EQ(lock_content(), own_pid_text());
    EXPECT_EQ(run_second_copy(), CHILD_HOLDS_LOCK);
    const auto child_pid = lock_content();
    EXPECT_NE(child_pid, own_pid_text());
    EXPECT_FALSE(child_pid.empty());
    EXPECT_EQ(child_pid.find_first_not_of("0123456789"), std::string::npos);
}

} // namespace
} // namespace velmora::counter
