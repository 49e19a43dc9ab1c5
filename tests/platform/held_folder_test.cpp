#include "platform/held_folder.h"

#include <functional>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"

namespace held_folder_test {

namespace fs = std::filesystem;
using velmora::platform::hold_folder;
using velmora::platform::RefusedEntry;

// The planting cases reach these from their lambdas.
class HeldFolder : public ::testing::Test {
public:
    fs::path root() const { return fs::path(dir_.path().toStdString()); }
    fs::path folder() const { return root() / "Velmora" / "logs"; }
    fs::path other() const { return root() / "other.txt"; }
    std::string other_text() const { return velmora::core::read_file_bytes(other()).value_or("(gone)"); }

    void SetUp() override { ASSERT_TRUE(velmora::core::write_file_atomic(other(), "other file\n")); }

    QTemporaryDir dir_;
};

TEST_F(HeldFolder, MakesItsFoldersAndAppendsRenamesAndRemovesInThem)
{
    const auto held = hold_folder(folder(), 2);
    EXPECT_EQ(held->path(), folder());
    held->append("updater.log")->write("one\n");
    const auto again = held->append("updater.log");
    EXPECT_EQ(again->size_at_opening(), 4U);
    again->write("two\n");
    EXPECT_EQ(velmora::core::read_file_bytes(folder() / "updater.log"), "one\ntwo\n");
    EXPECT_TRUE(held->rename("updater.log", "updater.log.1"));
    EXPECT_FALSE(held->rename("updater.log", "updater.log.1")) << "nothing left to rename";
    EXPECT_TRUE(held->holds("updater.log.1"));
    EXPECT_TRUE(held->remove("updater.log.1"));
    EXPECT_FALSE(held->holds("updater.log.1"));
}

// What another account may plant in a folder every user can write: each is refused, never written through.
TEST_F(HeldFolder, RefusesLinksFoldersAndSecondNamesWithoutTouchingTheOtherFile)
{
    struct Case {
        const char* name;
        std::function<void(const HeldFolder&)> plant;
        bool folder_refused;
    };
    const Case cases[] = {
        {"a link on the file", [](const HeldFolder& t) { fs::create_symlink(t.other(), t.folder() / "updater.log"); },
         false},
        {"a dangling link on the file",
         [](const HeldFolder& t) { fs::create_symlink(t.root() / "new.txt", t.folder() / "updater.log"); }, false},
        {"a second name of the other file",
         [](const HeldFolder& t) { fs::create_hard_link(t.other(), t.folder() / "updater.log"); }, false},
        {"a folder in the file's place", [](const HeldFolder& t) { fs::create_directory(t.folder() / "updater.log"); },
         false},
        {"a link on logs",
         [](const HeldFolder& t) {
             fs::remove(t.folder());
             fs::create_directory_symlink(t.root() / "elsewhere", t.folder());
         },
         true},
        {"a link on the data folder",
         [](const HeldFolder& t) {
             fs::remove_all(t.root() / "Velmora");
             fs::create_directory_symlink(t.root() / "elsewhere", t.root() / "Velmora");
         },
         true},
        {"a file in the place of logs",
         [](const HeldFolder& t) {
             fs::remove(t.folder());
             ASSERT_TRUE(velmora::core::write_file_atomic(t.folder(), "x"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        dir_.swap(fresh);
        SetUp();
        fs::create_directories(folder());
        fs::create_directories(root() / "elsewhere");
        c.plant(*this);
        if (c.folder_refused) {
            EXPECT_THROW(hold_folder(folder(), 2), RefusedEntry);
        } else {
            EXPECT_THROW(hold_folder(folder(), 2)->append("updater.log"), RefusedEntry);
        }
        EXPECT_EQ(other_text(), "other file\n");
        EXPECT_FALSE(fs::exists(root() / "new.txt"));
        EXPECT_TRUE(fs::is_empty(root() / "elsewhere"));
    }
}

TEST_F(HeldFolder, RenamesAndRemovalsActOnALinkNeverOnWhatItPointsTo)
{
    const auto held = hold_folder(folder(), 2);
    fs::create_symlink(other(), folder() / "updater.log.2");
    held->append("updater.log")->write("log\n");
    EXPECT_TRUE(held->rename("updater.log", "updater.log.2"));
    EXPECT_EQ(velmora::core::read_file_bytes(folder() / "updater.log.2"), "log\n");
    fs::create_symlink(other(), folder() / "updater.log.1");
    EXPECT_TRUE(held->remove("updater.log.1"));
    EXPECT_EQ(other_text(), "other file\n");
}

} // namespace held_folder_test
