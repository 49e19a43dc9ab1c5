// The writers of a held folder reach it by its descriptor, never by its path, and a folder restricted to its
// owner, or made so by a write, is left with mode 0700.

#include "core/held_folder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/append_write.h"
#include "core/atomic_write.h"
#include "core/file_under.h"

namespace velmora::core {
namespace held_folder_test {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(HeldFolderWrites, EachWriterLandsInTheHeldFolderWhateverItsPathLeadsToMeanwhile)
{
    struct Writer {
        const char* what;
        std::function<bool(const HeldFolder& held, const HeldFolder& other)> write;
    };
    const Writer writers[] = {
        {"replaced whole",
         [](const HeldFolder& held, const HeldFolder&) {
             return replace_file(held, "file.txt", "file.txt", "written", system_write_steps(), InPlaceFallback::No)
                 .saved();
         }},
        {"appended to",
         [](const HeldFolder& held, const HeldFolder&) { return !append_to_file(held, "file.txt", "written"); }},
        {"moved in from another held folder",
         [](const HeldFolder& held, const HeldFolder& other) {
             return !append_to_file(other, "moved.txt", "written") && other.move_to("moved.txt", held, "file.txt");
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        const QTemporaryDir dir;
        const fs::path base = fs::path(dir.path().toStdString());
        const auto held = hold_folder(base / "data" / "logs", 1);
        const auto other = hold_folder(base / "other", 0);
        // The held folder moved away and another put at its path.
        fs::rename(base / "data" / "logs", base / "data" / "moved");
        fs::create_directory(base / "data" / "logs");

        EXPECT_TRUE(writer.write(*held, *other));

        EXPECT_EQ(read_all(base / "data" / "moved" / "file.txt"), "written");
        EXPECT_EQ(names_in(base / "data" / "moved"), std::vector<std::string> {"file.txt"});
        EXPECT_TRUE(fs::is_empty(base / "data" / "logs")) << "nothing where the path leads now";
    }
}

TEST(OwnerOnlyFolder, IsLeftWithTheOwnersModeAloneOrRefused)
{
    const QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "data";
    const fs::path spool = root / "trevalix" / "spool";
    fs::create_directories(spool);
    fs::permissions(spool, fs::perms::all);

    ASSERT_TRUE(make_owner_only_folder(root, spool));
    struct stat status { };
    ASSERT_EQ(::stat(spool.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777U, 0700U);

    const fs::path made = root / "fresh";
    ASSERT_TRUE(make_owner_only_folder(root, made));
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777U, 0700U);

    // A folder that cannot be had (a file in the way of the root) is not restricted.
    std::ofstream(root / "not a folder") << "file";
    EXPECT_FALSE(make_owner_only_folder(root / "not a folder", root / "not a folder" / "spool"));
}

// A write whose folders just above its file are their owner's alone makes them so at once where it makes them: a
// folder removed meanwhile, or a file standing at its name, is never made open to other accounts, whatever the
// umask lets through. The folder above them is made as any other.
TEST(OwnerOnlyFolder, AFolderAWriteMakesAgainIsTheOwnersAloneAtOnce)
{
    const struct {
        const char* what;
        std::function<void(const fs::path& spool)> undo;
    } removals[] = {
        {"removed", [](const fs::path& spool) { fs::remove_all(spool); }},
        {"removed with the folder above it", [](const fs::path& spool) { fs::remove_all(spool.parent_path()); }},
        {"a file at its name",
         [](const fs::path& spool) {
             fs::remove_all(spool);
             std::ofstream(spool) << "stray";
         }},
    };
    // The usual umask, which lets others list a folder made 0755, for the test's span.
    struct UsualUmask {
        mode_t before = ::umask(022);
        ~UsualUmask() { ::umask(before); }
    } const usual;
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.what);
        const QTemporaryDir dir;
        const fs::path root = fs::path(dir.path().toStdString()) / "data";
        const fs::path spool = root / "trevalix" / "spool";
        ASSERT_TRUE(make_owner_only_folder(root, spool));
        removal.undo(spool);

        const FileUnder piece {.root = root, .file = spool / "piece.pdf", .owner_only_levels = 1};
        ASSERT_TRUE(replace_file(piece, "sealed", system_write_steps(), InPlaceFallback::No).saved());

        struct stat status { };
        ASSERT_EQ(::stat(spool.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, 0700U);
        ASSERT_EQ(::stat(spool.parent_path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, 0755U) << "only the spool is its owner's alone";
        EXPECT_EQ(read_all(piece.file), "sealed");
    }
}

} // namespace held_folder_test
} // namespace velmora::core
