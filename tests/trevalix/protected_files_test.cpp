// The spool's private files: written whole through a temporary file of their own, whatever stands at another name.

#include "trevalix/protected_files.h"

#include <filesystem>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"

namespace velmora::trevalix::protected_files_test {

namespace fs = std::filesystem;

// What stood at "<name>.tmp" (the temporary name an earlier version wrote and removed) is no longer touched: a
// link to another file stays a link and that file keeps its bytes, a folder stays, and the write is done. The
// file itself is private to its owner and nothing is left beside it.
TEST(PrivateFile, IsWrittenWholeWhateverStandsAtAFixedTemporaryName)
{
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "spool";
    make_private_folder(folder.parent_path(), folder);
    const fs::path victim = fs::path(dir.path().toStdString()) / "victim.txt";
    core::unheld::write_file_atomic(victim, "do not touch\n");
    fs::create_symlink(victim, folder / "_state.json.tmp");
    fs::create_directories(folder / "ordo_a.json.tmp" / "inside");

    write_private(core::file_below(folder / "_state.json", 0), "{\"pending\": 0}");
    write_private(core::file_below(folder / "ordo_a.json", 0), "{}");

    EXPECT_EQ(core::read_file_bytes(folder / "_state.json"), "{\"pending\": 0}");
    EXPECT_EQ(core::read_file_bytes(folder / "ordo_a.json"), "{}");
    EXPECT_TRUE(core::read_file_bytes(victim) == "do not touch\n") << "the victim holds other bytes";
    EXPECT_TRUE(fs::is_symlink(folder / "_state.json.tmp"));
    EXPECT_TRUE(fs::is_directory(folder / "ordo_a.json.tmp" / "inside"));
    EXPECT_EQ(fs::status(folder / "_state.json").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

} // namespace velmora::trevalix::protected_files_test
