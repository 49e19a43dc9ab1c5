// The simulation gives the counter an owner-only runtime folder when the session has none, and keeps the one it has.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/runtime_dir.h"

namespace runtime_dir_test {

using velmora::sim::runtime_dir_for;

TEST(RuntimeDir, AFolderOwnerOnlyWhenNoneIsInheritedAndTheInheritedOneOtherwise)
{
    QTemporaryDir root;
    const std::filesystem::path folder = std::filesystem::path(root.path().toStdString()) / "session" / "runtime";

    EXPECT_EQ(runtime_dir_for(std::string("/run/user/1000"), folder), "/run/user/1000");
    EXPECT_FALSE(std::filesystem::exists(folder)) << "a display's runtime folder is kept, nothing is made";

    // A folder left with wider rights by an earlier run is narrowed: Qt refuses anything but 0700.
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                             | std::filesystem::perms::others_read);
    for (const std::optional<std::string>& inherited : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_EQ(runtime_dir_for(inherited, folder), folder);
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    }
}

} // namespace runtime_dir_test
