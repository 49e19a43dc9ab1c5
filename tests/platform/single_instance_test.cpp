#include "platform/single_instance.h"

#include <climits>
#include <fstream>
#include <sstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/child_process.h"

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
    EXPECT_THROW(InstanceFileLock::try_acquire(file() / "no" / "folder.lock"), std::system_error);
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
