#include "platform/held_folder.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/exclusive_file.h"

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

    void SetUp() override { ASSERT_TRUE(velmora::core::unheld::write_file_atomic(other(), "other file\n")); }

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

// The refusal's text, or what it was not refused for.
template <class Step> std::string refusal_of(const Step& step)
{
    try {
        step();
    } catch (const RefusedEntry& refused) {
        return refused.what();
    } catch (const std::exception& other) {
        return std::string("not refused: ") + other.what();
    }
    return "not refused";
}

// What another account may plant in a folder every user can write: each is refused, never written through, and
// the refusal names the path and what stood there in the program's French.
TEST_F(HeldFolder, RefusesLinksFoldersAndSecondNamesWithoutTouchingTheOtherFile)
{
    const std::string not_a_file = " : lien, dossier ou tube à la place du fichier, rien n'y est écrit";
    const std::string not_a_folder = " : lien ou autre chose qu'un dossier, jamais suivi";
    struct Case {
        const char* name;
        std::function<void(const HeldFolder&)> plant;
        bool folder_refused;
        // The refused path, below the root, and what the refusal says of it.
        std::string refused;
        std::string said;
    };
    const Case cases[] = {
        {"a link on the file", [](const HeldFolder& t) { fs::create_symlink(t.other(), t.folder() / "updater.log"); },
         false, "Velmora/logs/updater.log", not_a_file},
        {"a dangling link on the file",
         [](const HeldFolder& t) { fs::create_symlink(t.root() / "new.txt", t.folder() / "updater.log"); }, false,
         "Velmora/logs/updater.log", not_a_file},
        {"a second name of the other file",
         [](const HeldFolder& t) { fs::create_hard_link(t.other(), t.folder() / "updater.log"); }, false,
         "Velmora/logs/updater.log", " : fichier portant un second nom ailleurs (lien physique), rien n'y est écrit"},
        {"a folder in the file's place", [](const HeldFolder& t) { fs::create_directory(t.folder() / "updater.log"); },
         false, "Velmora/logs/updater.log", not_a_file},
        {"a link on logs",
         [](const HeldFolder& t) {
             fs::remove(t.folder());
             fs::create_directory_symlink(t.root() / "elsewhere", t.folder());
         },
         true, "Velmora/logs", not_a_folder},
        {"a link on the data folder",
         [](const HeldFolder& t) {
             fs::remove_all(t.root() / "Velmora");
             fs::create_directory_symlink(t.root() / "elsewhere", t.root() / "Velmora");
         },
         true, "Velmora", not_a_folder},
        {"a file in the place of logs",
         [](const HeldFolder& t) {
             fs::remove(t.folder());
             ASSERT_TRUE(velmora::core::unheld::write_file_atomic(t.folder(), "x"));
         },
         true, "Velmora/logs", not_a_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        dir_.swap(fresh);
        SetUp();
        fs::create_directories(folder());
        fs::create_directories(root() / "elsewhere");
        c.plant(*this);
        const std::string said = c.folder_refused
            ? refusal_of([&] { static_cast<void>(hold_folder(folder(), 2)); })
            : refusal_of([&] { static_cast<void>(hold_folder(folder(), 2)->append("updater.log")); });
        EXPECT_EQ(said, (root() / c.refused).string() + c.said);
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

// A folder the system will not give: the step, the path and the system's cause, in the program's French.
TEST_F(HeldFolder, AFolderThatCannotBeOpenedIsSaidWithItsPathAndCauseInFrench)
{
    const fs::path absent = root() / "absent é";
    try {
        static_cast<void>(hold_folder(absent, 0, velmora::platform::FolderMaking::existing_only));
        ADD_FAILURE() << "a missing folder held";
    } catch (const std::system_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "impossible d'ouvrir " + absent.string() + " : Fichier ou dossier introuvable");
        EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
    }
}

} // namespace held_folder_test

namespace held_folder_listing_test {

namespace fs = std::filesystem;
using velmora::core::EntryKind;
using velmora::platform::FolderMaking;
using velmora::platform::hold_folder;
using velmora::platform::Removal;

class HeldFolderListing : public held_folder_test::HeldFolder { };

TEST_F(HeldFolderListing, ListsReadsAndRemovesOnlyFilesNobodyHolds)
{
    fs::create_directories(folder() / "below");
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(folder() / "left.tmp", "%PDF-1.7 cut"));
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(folder() / "two names.tmp", "x"));
    fs::create_hard_link(folder() / "two names.tmp", root() / "second name");
    fs::create_symlink(other(), folder() / "link.tmp");
    // The writer of fresh.tmp holds it, as a run holds its package.
    const velmora::platform::ExclusiveFile holder = velmora::platform::ExclusiveFile::create(folder() / "fresh.tmp");
    const auto held = hold_folder(folder(), 2, FolderMaking::existing_only);

    std::map<std::string, EntryKind> kinds;
    for (const auto& entry : held->list()) {
        EXPECT_TRUE(entry.faithful) << entry.name;
        kinds[entry.name] = entry.kind;
    }
    EXPECT_EQ(kinds,
              (std::map<std::string, EntryKind> {{"below", EntryKind::folder},
                                                 {"fresh.tmp", EntryKind::regular},
                                                 {"left.tmp", EntryKind::regular},
                                                 {"link.tmp", EntryKind::link},
                                                 {"two names.tmp", EntryKind::regular}}));
    EXPECT_EQ(held->read_start("left.tmp", 5), "%PDF-");
    EXPECT_EQ(held->read_start("link.tmp", 5), std::nullopt) << "never through a link";

    EXPECT_EQ(held->remove_unheld_file("fresh.tmp"), Removal::held);
    EXPECT_EQ(held->remove_unheld_file("left.tmp"), Removal::removed);
    EXPECT_EQ(held->remove_unheld_file("left.tmp"), Removal::left);
    EXPECT_EQ(held->remove_unheld_file("link.tmp"), Removal::left);
    EXPECT_EQ(held->remove_unheld_file("two names.tmp"), Removal::left);
    EXPECT_EQ(held->remove_unheld_file("below"), Removal::left);
    EXPECT_TRUE(fs::exists(folder() / "fresh.tmp"));
    EXPECT_EQ(other_text(), "other file\n");

    // Nothing made where nothing is.
    EXPECT_THROW(hold_folder(root() / "none" / "below", 1, FolderMaking::existing_only), std::system_error);
    EXPECT_FALSE(fs::exists(root() / "none"));
}

TEST_F(HeldFolderListing, ASubfolderIsHeldFromItsParentAndNeverThroughALink)
{
    fs::create_directories(folder() / "kind");
    fs::create_directories(root() / "elsewhere");
    fs::create_directory_symlink(root() / "elsewhere", folder() / "linked");
    const auto held = hold_folder(folder(), 2, FolderMaking::existing_only);
    const auto kind = held->hold_subfolder("kind");
    EXPECT_EQ(kind->path(), folder() / "kind");
    EXPECT_THROW(held->hold_subfolder("linked"), velmora::platform::RefusedEntry);
    EXPECT_THROW(held->hold_subfolder("missing"), std::system_error);

    // Moved away once held: the held folder is the one listed, wherever it went.
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(folder() / "kind" / "a.tmp", "a"));
    fs::rename(folder() / "kind", root() / "moved");
    fs::create_directory_symlink(root() / "elsewhere", folder() / "kind");
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(root() / "elsewhere" / "b.tmp", "b"));
    const auto listed = kind->list();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].name, "a.tmp");
}

} // namespace held_folder_listing_test
