// Every writer reaches its file through its folder held from its root: a link, a junction or a file at a folder's
// name between the root and the file is replaced by a folder (or refused), never written, moved or removed
// through.

#include "core/file_under.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/append_write.h"
#include "core/atomic_write.h"
#include "core/document_write.h"
#include "core/entry_kind.h"
#include "core/files.h"
#include "support/log_capture.h"
#include "support/planted_link.h"

namespace velmora::core {
namespace {

namespace fs = std::filesystem;

class FileUnderTest : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()) / "data"; }
    fs::path outside() const { return fs::path(dir_.path().toStdString()) / "outside"; }

private:
    QTemporaryDir dir_;
};

// One writer's act on the file `config/sub/file.txt` below the root; what it must leave there when it passed.
struct Writer {
    const char* what;
    std::function<bool(const FileUnder& file)> act;
    std::optional<std::string> left; // the file's bytes afterwards; nothing: no file
};

std::vector<Writer> writers()
{
    return {
        {"replaced whole", [](const FileUnder& file) { return write_file_atomic(file, "whole"); }, "whole"},
        {"replaced by a FileReplacer",
         [](const FileUnder& file) { return FileReplacer().write(file, "replacer").saved(); }, "replacer"},
        {"appended to", [](const FileUnder& file) { return !append_to_file(file, "line\n"); }, "line\n"},
        {"opened as its own", [](const FileUnder& file) { return !open_own_file(file, OwnFileUse::read_write).error; },
         ""},
        {"a document",
         [](const FileUnder& file) {
             write_document(file, "%PDF-1.7");
             return true;
         },
         "%PDF-1.7"},
        {"removed",
         [](const FileUnder& file) {
             return write_file_atomic(file, "gone soon") && remove_file(file);
         },
         std::nullopt},
        {"renamed",
         [](const FileUnder& file) {
             return write_file_atomic(file.sibling("before.txt"), "renamed") && rename_file(file.sibling("before.txt"),
                                                                                            file.name());
         },
         "renamed"},
        {"moved from a sibling folder",
         [](const FileUnder& file) {
             const FileUnder from {.root = file.root, .file = file.root / "config" / "other" / "moved.txt"};
             return write_file_atomic(from, "moved") && move_file(from, file);
         },
         "moved"},
    };
}

TEST_F(FileUnderTest, EachWriterReplacesALinkOrAFileAtAFolderNameAndNothingOutsideChanges)
{
    const struct {
        const char* what;
        fs::path at; // below the root
        bool link; // else a file
    } strays[] = {
        {"a link at the first folder", "config", true},
        {"a link at the folder of the file", fs::path("config") / "sub", true},
        {"a file at the folder of the file", fs::path("config") / "sub", false},
    };
    for (const auto& stray : strays) {
        for (const Writer& writer : writers()) {
            SCOPED_TRACE(std::string(stray.what) + ", " + writer.what);
            fs::remove_all(root());
            fs::remove_all(outside());
            fs::create_directories(root() / "config");
            std::unique_ptr<velmora::testing::PlantedLink> link;
            if (stray.link) {
                link = std::make_unique<velmora::testing::PlantedLink>(root() / stray.at, outside());
            } else {
                std::ofstream(root() / stray.at) << "not a folder";
            }
            const velmora::testing::LogCapture log("velmora");
            const FileUnder file {.root = root(), .file = root() / "config" / "sub" / "file.txt"};

            EXPECT_TRUE(writer.act(file));

            if (link) {
                EXPECT_EQ(link->outside_entries(), velmora::testing::PlantedLink::untouched());
            }
            EXPECT_EQ(entry_kind(root() / stray.at), EntryKind::folder);
            EXPECT_EQ(read_file_bytes(file.file), writer.left);
            EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[FILES] ").size(), 1U);
        }
    }
}

TEST_F(FileUnderTest, ARefusedStrayIsLeftAsItIsAndTheWriteFailsWithItsLine)
{
    fs::create_directories(root());
    const velmora::testing::PlantedLink link(root() / "kind", outside());
    const velmora::testing::LogCapture log("velmora");
    const FileUnder file {.root = root(), .file = root() / "kind" / "sheet.pdf", .stray = StrayFolder::refuse};

    EXPECT_FALSE(write_file_atomic(file, "%PDF-1.7"));
    EXPECT_THROW(write_document(file, "%PDF-1.7"), DocumentError);
    EXPECT_EQ(hold_write_folder(file).error, std::errc::too_many_symbolic_link_levels);

    EXPECT_EQ(link.outside_entries(), velmora::testing::PlantedLink::untouched());
    EXPECT_TRUE(link.still_a_link());
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[FILES] écriture refusée : ").size(), 3U);
}

TEST_F(FileUnderTest, MissingFoldersAreMadeAndAFileOutsideItsRootIsRefused)
{
    EXPECT_TRUE(write_file_atomic({.root = root(), .file = root() / "a" / "b" / "file.txt"}, "made"));
    EXPECT_EQ(read_file_bytes(root() / "a" / "b" / "file.txt"), "made");
    EXPECT_TRUE(write_file_atomic(file_below(root() / "top.txt", 0), "at the root"));
    EXPECT_EQ(read_file_bytes(root() / "top.txt"), "at the root");

    for (const fs::path& stray : {outside() / "file.txt", root() / ".." / "outside" / "file.txt"}) {
        SCOPED_TRACE(stray.string());
        EXPECT_EQ(hold_write_folder({.root = root(), .file = stray}).error, std::errc::invalid_argument);
        EXPECT_FALSE(write_file_atomic({.root = root(), .file = stray}, "x"));
    }
    EXPECT_FALSE(fs::exists(outside()));
}

TEST(FileBelow, TheRootIsTheFolderThatManyLevelsAboveTheFilesFolder)
{
    EXPECT_EQ(file_below("/d/config/x.json", 1).root, fs::path("/d"));
    EXPECT_EQ(file_below("/d/x.json", 0).root, fs::path("/d"));
    EXPECT_EQ(file_below("/d/t/s/r/x.json", 3).root, fs::path("/d"));
    EXPECT_EQ(file_below("/d/x.json", 0, StrayFolder::refuse).stray, StrayFolder::refuse);
    EXPECT_EQ(file_below("/d/config/x.json", 1).sibling("y.json").file, fs::path("/d/config/y.json"));
}

} // namespace
} // namespace velmora::core
