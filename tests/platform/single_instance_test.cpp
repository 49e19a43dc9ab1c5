#include "platform/single_instance.h"

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/entry_kind.h"
#include "platform/child_process.h"
#include "support/named_pipe.h"

namespace velmora::platform {
namespace single_instance_test {

namespace fs = std::filesystem;

class InstanceFileLockTest : public ::testing::Test {
protected:
    fs::path file() const { return fs::path(dir_.path().toStdString()) / "app.lock"; }

    std::string content() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QTemporaryDir dir_;
};

TEST_F(InstanceFileLockTest, OneHolderAtATimeUntilItsFileCloses)
{
    auto first = InstanceFileLock::try_acquire(file());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(fs::exists(file()));
    first->replace_content("1234");

    EXPECT_FALSE(InstanceFileLock::try_acquire(file()).has_value());
    // Reading the file (another open and close) must not drop the lock.
    EXPECT_EQ(content(), "1234");
    EXPECT_FALSE(InstanceFileLock::try_acquire(file()).has_value());
    EXPECT_EQ(content(), "1234") << "a failed attempt leaves the content alone";

    auto moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(InstanceFileLock::try_acquire(file()).has_value()) << "a moved lock stays held";

    { const auto released = std::move(moved); }
    auto next = InstanceFileLock::try_acquire(file());
    ASSERT_TRUE(next.has_value());
    next->replace_content("56");
    EXPECT_EQ(content(), "56") << "replacing empties the longer previous content";
}

TEST_F(InstanceFileLockTest, OpenFailureThrows)
{
    std::ofstream(file()) << "a file where the folder should be";
    EXPECT_THROW(InstanceFileLock::try_acquire(file() / "no" / "folder.lock"), std::system_error);
}

// Another account that may write in the data folder puts at the lock file's name a link or a second name of a file
// of the user's, or a pipe: the lock is taken on a file of the program's own put in its place, and the file they
// lead to keeps its bytes.
TEST_F(InstanceFileLockTest, WhatIsPlantedAtTheNameIsReplacedAndWhatItLeadsToLeftAsItWas)
{
    const fs::path victim = fs::path(dir_.path().toStdString()) / "victim.txt";
    const std::vector<std::pair<const char*, std::function<bool()>>> plantings = {
        {"a symbolic link",
         [&] {
             fs::create_symlink(victim, file());
             return true;
         }},
        {"a dangling symbolic link",
         [&] {
             fs::create_symlink(victim.string() + ".none", file());
             return true;
         }},
        {"a second name",
         [&] {
             fs::create_hard_link(victim, file());
             return true;
         }},
        {"a named pipe", [&] { return velmora::test::make_named_pipe(file()); }},
    };
    for (const auto& [what, plant] : plantings) {
        SCOPED_TRACE(what);
        fs::remove(file());
        {
            std::ofstream(victim, std::ios::binary) << "do not touch";
        }
        if (!plant()) {
            GTEST_SKIP() << "this system makes no named pipe";
        }
        std::optional<InstanceFileLock> lock;
        EXPECT_TRUE(
            velmora::test::returns_without_a_writer(file(), [&] { lock = InstanceFileLock::try_acquire(file()); }));
        ASSERT_TRUE(lock.has_value());
        lock->replace_content("4242");

        EXPECT_EQ(core::entry_kind(file()), core::EntryKind::regular);
        EXPECT_EQ(content(), "4242");
        EXPECT_EQ(fs::hard_link_count(file()), 1U);
        std::ifstream in(victim, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "do not touch");
        EXPECT_FALSE(fs::exists(victim.string() + ".none"));
        EXPECT_FALSE(InstanceFileLock::try_acquire(file()).has_value()) << "the file put in place holds the lock";
    }
}

TEST_F(InstanceFileLockTest, AFolderAtTheNameStopsTheStartSayingWhy)
{
    fs::create_directories(file() / "kept");
    try {
        static_cast<void>(InstanceFileLock::try_acquire(file()));
        ADD_FAILURE() << "a folder taken for the lock file";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("le programme ne démarre pas : le fichier de verrou " + file().string()
                                     + " est un dossier : "))
            << error.what();
    }
    EXPECT_TRUE(fs::exists(file() / "kept"));
}

TEST(ProcessProbeTest, TellsLiveProcessesFromOthers)
{
    EXPECT_TRUE(process_exists(current_process_id()));
    EXPECT_FALSE(process_exists(0)) << "0 addresses the process group";
    EXPECT_FALSE(process_exists(static_cast<ProcessId>(INT_MAX) + 1)) << "would be a negative id";

    const ChildStart child = start_child_process({.program = "true"});
    ASSERT_TRUE(child.process) << child.error;
    const auto pid = static_cast<ProcessId>(child.process->pid());
    ASSERT_TRUE(child.process->wait_for_exit(10.0));
    EXPECT_FALSE(process_exists(pid)) << "an ended and reaped process";
}

} // namespace
} // namespace velmora::platform
