// Removing a link at a file's name: the link itself goes, what it leads to stays, and no folder or file is taken
// for a link.

#include "platform/link_entry.h"

#include <filesystem>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"

namespace velmora::platform::link_entry_test {

namespace fs = std::filesystem;

TEST(RemoveLinkEntry, ALinkGoesAndWhatItLeadsToStaysAFolderOrAFileIsNoLink)
{
    const QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    fs::create_directories(root / "target" / "kept");
    ASSERT_TRUE(core::unheld::write_file_atomic(root / "victim.txt", "do not touch"));
    fs::create_directory_symlink(root / "target", root / "to_folder.lock");
    fs::create_symlink(root / "victim.txt", root / "to_file.lock");
    fs::create_symlink(root / "nowhere", root / "dangling.lock");
    for (const char* link : {"to_folder.lock", "to_file.lock", "dangling.lock"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(remove_link_entry(root / link));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / link)));
    }
    EXPECT_TRUE(fs::exists(root / "target" / "kept"));
    EXPECT_EQ(core::read_file_bytes(root / "victim.txt"), "do not touch");

    fs::create_directories(root / "folder.lock");
    EXPECT_FALSE(remove_link_entry(root / "folder.lock"));
    EXPECT_TRUE(fs::is_directory(root / "folder.lock"));
    EXPECT_FALSE(remove_link_entry(root / "victim.txt"));
    EXPECT_EQ(core::read_file_bytes(root / "victim.txt"), "do not touch");
    EXPECT_FALSE(remove_link_entry(root / "missing.lock"));
}

} // namespace velmora::platform::link_entry_test
