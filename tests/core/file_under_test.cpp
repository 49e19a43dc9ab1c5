// Every writer reaches its file through its folder held from its root: a link, a junction or a file at a folder's
// name between the root and the file is replaced by a folder (or refused), never written, moved or removed
// through; a path or a name that would reach another file than the one named is refused before anything is done.

#include "core/file_under.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/append_write.h"
#include "core/atomic_write.h"
#include "core/document_write.h"
#include "core/entry_kind.h"
#include "core/files.h"
#include "core/utf8_path.h"
#include "core/write_refusal.h"
#include "support/log_capture.h"
#include "support/planted_link.h"

namespace velmora::core {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, with the root and the folder a link leads to side by
// side in it. Neither is made here: a test creates what it needs, so it can also start with no
// root at all.
class FileUnderTest : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()) / "data"; }
    fs::path outside() const { return fs::path(dir_.path().toStdString()) / "outside"; }
    fs::path dir_path() const { return fs::path(dir_.path().toStdString()); }

private:
    // Removes the whole temporary folder when the fixture is destroyed, so a test need not clear
    // what it planted.
    QTemporaryDir dir_;
};

// One writer's act on the file `config/sub/file.txt` below the root; what it must leave there when it passed.
struct Writer {
    const char* what;
    std::function<bool(const FileUnder& file)> act;
    // Compared directly with what read_file_bytes gives, so the absent value stands for a file
    // that cannot be read back, as after a removal.
    std::optional<std::string> left; // the file's bytes afterwards; nothing: no file
};

// Wraps each writing function so that success is true, whatever its own way of telling it: a bool,
// a saved() result, an empty error code or the absence of an exception. A new writer belongs in
// this list, which puts it through each of the strays below.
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
             // Tells failure by throwing, so reaching the next line is the success; an exception
             // would leave the lambda and fail the test.
             write_document(file, "%PDF-1.7");
             return true;
         },
         "%PDF-1.7"},
        {"removed",
         [](const FileUnder& file) {
             // The file is written first, so that there is something to remove. That write is also
             // the step that meets the stray; the removal then finds a real folder.
             return write_file_atomic(file, "gone soon") && remove_file(file);
         },
         std::nullopt},
        {"renamed",
         [](const FileUnder& file) {
             // Both names lie in the same folder, so the first write already replaces the stray
             // and the rename goes through the folder made in its place.
             return write_file_atomic(file.sibling("before.txt"), "renamed") && rename_file(file.sibling("before.txt"),
                                                                                            file.name());
         },
         "renamed"},
        {"moved from a sibling folder",
         [](const FileUnder& file) {
             // The source is in another folder, so the stray is met at different steps. With a
             // link at `config`, the first write replaces it; with a stray at `config/sub`, that
             // write passes beside it and the move replaces it. Either way one warning is due.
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
            // The writer before left real folders at these places, so both trees go before the
            // next stray is planted; otherwise a round would test what the last one left.
            fs::remove_all(root());
            fs::remove_all(outside());
            fs::create_directories(root() / "config");
            // Declared outside the branch so that what lies behind the link can still be looked at
            // after the write; it stays null when the stray is a file.
            std::unique_ptr<velmora::testing::PlantedLink> link;
            if (stray.link) {
                link = std::make_unique<velmora::testing::PlantedLink>(root() / stray.at, outside());
            } else {
                // The stream is a temporary, closed at the end of this statement, so the bytes are
                // on disk before the writer acts.
                std::ofstream(root() / stray.at) << "not a folder";
            }
            // Started after the planting and renewed for each round, so the warning counted below
            // belongs to this writer alone.
            const velmora::testing::LogCapture log("velmora");
            const FileUnder file {.root = root(), .file = root() / "config" / "sub" / "file.txt"};

            EXPECT_TRUE(writer.act(file));

            if (link) {
                EXPECT_EQ(link->outside_entries(), velmora::testing::PlantedLink::untouched());
            }
            // The place of the stray is asked for by its kind, not by whether the file can be
            // read: a file written through a link would read back just as well.
            EXPECT_EQ(entry_kind(root() / stray.at), EntryKind::folder);
            EXPECT_EQ(read_file_bytes(file.file), writer.left);
            // Exactly one warning: the stray is told when it is replaced, and a writer of two
            // steps does not tell it again, since its second step finds a folder.
            EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[FILES] ").size(), 1U);
        }
    }
}

TEST_F(FileUnderTest, ARefusedStrayIsLeftAsItIsAndTheWriteFailsWithItsLine)
{
    fs::create_directories(root());
    const velmora::testing::PlantedLink link(root() / "kind", outside());
    const velmora::testing::LogCapture log("velmora");
    // The third member overrides the replacing seen in the test above: with refuse, a stray makes
    // the write fail and stays in place.
    const FileUnder file {.root = root(), .file = root() / "kind" / "sheet.pdf", .stray = StrayFolder::refuse};

    // The same refusal reaches the caller in three ways: false from the atomic write, an exception
    // from the document writer, an error code from the held folder.
    EXPECT_FALSE(write_file_atomic(file, "%PDF-1.7"));
    EXPECT_THROW(write_document(file, "%PDF-1.7"), DocumentError);
    EXPECT_EQ(hold_write_folder(file).error, WriteRefusal::stray_folder);

    EXPECT_EQ(link.outside_entries(), velmora::testing::PlantedLink::untouched());
    EXPECT_TRUE(link.still_a_link());
    // One line for each of the three attempts, so a caller that gets a bare false still has the
    // cause in the log.
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[FILES] écriture refusée : ").size(), 3U);
}

TEST_F(FileUnderTest, MissingFoldersAreMadeAndPlainNamesAreTaken)
{
    // The root itself does not exist yet: the write makes it, then `a`, then `b`.
    EXPECT_TRUE(write_file_atomic({.root = root(), .file = root() / "a" / "b" / "file.txt"}, "made"));
    EXPECT_EQ(read_file_bytes(root() / "a" / "b" / "file.txt"), "made");
    // With 0 levels the root is the file's own folder, so no folder between the two has to be
    // walked.
    EXPECT_TRUE(write_file_atomic(file_below(root() / "top.txt", 0), "at the root"));
    EXPECT_EQ(read_file_bytes(root() / "top.txt"), "at the root");
    // A separator at the root's end, names that only begin or end with dots, an accented name.
    const fs::path accented = path_from_utf8("dossier été");
    // Appending an empty part gives the root a trailing separator, which must not count as one
    // more level. The name is taken because only a part that is exactly "." or ".." is a dot part.
    EXPECT_TRUE(write_file_atomic({.root = root() / "", .file = root() / accented / "...x..y"}, "dots"));
    EXPECT_EQ(read_file_bytes(root() / accented / "...x..y"), "dots");
    // One level above the accented folder is the root. The sibling keeps that root and that folder
    // and changes the name alone.
    EXPECT_TRUE(write_file_atomic(file_below(root() / accented / "...x..y", 1).sibling(".cache é"), "sibling"));
    EXPECT_EQ(read_file_bytes(root() / accented / path_from_utf8(".cache é")), "sibling");
    // The folder itself, named by a last "." part.
    EXPECT_TRUE(hold_write_folder(file_below(root() / "held" / ".", 1, StrayFolder::refuse)).folder);
    // Refusing strays does not refuse missing folders: `held` was absent, and holding it made it.
    EXPECT_EQ(entry_kind(root() / "held"), EntryKind::folder);
}

// Every entry below `top`, the entry itself (a link's target, a file's bytes), never followed.
std::map<fs::path, std::string> tree_of(const fs::path& top)
{
    std::map<fs::path, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const fs::path& at = entry.path();
        // Asked before the other kinds, because is_regular_file follows a link and would report
        // its target's kind. The iterator does not enter linked folders by default, so nothing
        // behind a link is listed under the link's path.
        if (entry.is_symlink()) {
            tree[at] = "link to " + fs::read_symlink(at).native();
        } else if (entry.is_regular_file()) {
            // The fallback words keep a file that could not be read apart from an empty one when
            // two trees are compared.
            tree[at] = "file " + read_file_bytes(at).value_or("(unread)");
        } else {
            tree[at] = "folder";
        }
    }
    return tree;
}

// A path with a "." or ".." part below its root, outside its root, with a name that is not one name or that cannot
// be said as it is, with more levels than it holds: each refused with its error by every writer, before anything
// is made, so that nothing changes anywhere (links to a folder outside at the root's `L` and at `a/L2`; a file
// bearing the U+FFFD form of a name that is no text).
TEST_F(FileUnderTest, APathOrANameThatWouldOpenAnotherDoorIsRefusedWithItsErrorAndNothingChanges)
{
    const fs::path theirs = "theirs.txt";
    // The byte FF occurs in no well-formed UTF-8, so this name can exist on disk but cannot be
    // told as text without changing it.
    const fs::path not_text = std::string("theirs\xFF.txt");
    // Planted anew for each form, so that each is seen to change nothing on its own.
    const auto plant = [&] {
        fs::remove_all(root());
        fs::remove_all(outside());
        static_cast<void>(velmora::testing::PlantedLink(root() / "L", outside() / "t"));
        static_cast<void>(velmora::testing::PlantedLink(root() / "a" / "L2", outside() / "t"));
        // Lies beside `t`, the target of the links. Followed by the system, `L/../theirs.txt` goes
        // to `outside/t`, then up to `outside`, and opens this file, while the same path shortened
        // as text names `theirs.txt` in the root. The two readings differ, hence the refusal.
        std::ofstream(outside() / theirs) << "beside the root";
        // The name that the malformed one becomes when its bad byte is replaced by U+FFFD. A
        // writer that went through such text would hit this file instead.
        std::ofstream(root() / path_from_utf8("theirs\uFFFD.txt")) << "another file";
        std::ofstream(root() / "a" / "mine.txt") << "mine";
        return tree_of(dir_path());
    };
    // A good target that exists, used as the base for the siblings and as the other end of the
    // moves, so a failure comes from the form under test.
    const FileUnder mine {.root = root(), .file = root() / "a" / "mine.txt"};

    const struct {
        const char* what;
        // Building a bad target does not fail: file_below and sibling return a value, and the
        // refusal shows when that value is used. A sibling of a refused file keeps the first
        // refusal. The NUL case gives its length, 10, since a view made from the literal alone
        // would end at "mine.txt".
        FileUnder target;
        WriteRefusal refusal;
    } forms[] = {
        {"a . after a link", {.root = root(), .file = root() / "L" / "." / theirs}, WriteRefusal::dot_part},
        {"a .. after a link", {.root = root(), .file = root() / "L" / ".." / theirs}, WriteRefusal::dot_part},
        {"a .. after a link below a folder",
         {.root = root(), .file = root() / "a" / "L2" / ".." / theirs},
         WriteRefusal::dot_part},
        {"a . among file_below's levels", file_below(root() / "L" / "." / theirs, 2), WriteRefusal::dot_part},
        {"a . after the root", {.root = root(), .file = root() / "." / theirs}, WriteRefusal::dot_part},
        {"a .. out of the root", {.root = root(), .file = root() / ".." / "outside" / theirs}, WriteRefusal::dot_part},
        {"a .. as the name", {.root = root(), .file = root() / "a" / ".."}, WriteRefusal::dot_part},
        {"a file outside the root", {.root = root(), .file = outside() / theirs}, WriteRefusal::outside_root},
        {"the root itself", {.root = root(), .file = root()}, WriteRefusal::outside_root},
        {"no root", {.root = {}, .file = theirs}, WriteRefusal::outside_root},
        {"no name", {.root = root(), .file = root() / "a" / ""}, WriteRefusal::not_one_name},
        {"a name that is no text", {.root = root(), .file = root() / not_text}, WriteRefusal::unsayable_name},
        {"a folder that is no text", {.root = root(), .file = root() / not_text / "x"}, WriteRefusal::unsayable_name},
        {"a stream of another file", {.root = root(), .file = root() / "a" / "mine.txt:x"}, WriteRefusal::not_one_name},
        {"a sibling through a link", mine.sibling("L2/theirs.txt"), WriteRefusal::not_one_name},
        {"a sibling out of its folder", mine.sibling("../theirs.txt"), WriteRefusal::not_one_name},
        {"a sibling in another's folder", mine.sibling("..\\theirs.txt"), WriteRefusal::not_one_name},
        {"a sibling without a name", mine.sibling(""), WriteRefusal::not_one_name},
        {"a sibling named .", mine.sibling("."), WriteRefusal::not_one_name},
        {"a sibling cut short by a NUL", mine.sibling(std::string_view("mine.txt\0x", 10)), WriteRefusal::not_one_name},
        {"a sibling that is no text", mine.sibling("theirs\xFF.txt"), WriteRefusal::unsayable_name},
        {"a sibling of a refused file", file_below(root() / "x", 64).sibling("y"), WriteRefusal::too_many_levels},
        {"more levels than the path holds", file_below(root() / theirs, 64), WriteRefusal::too_many_levels},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const std::map<fs::path, std::string> before = plant();
        const velmora::testing::LogCapture log("velmora");
        const WriteFolder held = hold_write_folder(form.target);
        EXPECT_FALSE(held.folder);
        EXPECT_EQ(held.error, make_error_code(form.refusal));
        EXPECT_EQ(path_refusal(form.target), make_error_code(form.refusal));
        // Counted before the writers below add their own lines: holding the folder and asking
        // path_refusal come to one line together.
        EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[FILES] écriture refusée : ").size(), 1U);

        EXPECT_FALSE(write_file_atomic(form.target, "written"));
        EXPECT_FALSE(FileReplacer().write(form.target, "written").saved());
        EXPECT_EQ(append_to_file(form.target, "appended"), make_error_code(form.refusal));
        EXPECT_EQ(open_own_file(form.target, OwnFileUse::read_write).error, make_error_code(form.refusal));
        EXPECT_THROW(write_document(form.target, "%PDF-1.7"), DocumentError);
        EXPECT_FALSE(remove_file(form.target));
        EXPECT_FALSE(rename_file(form.target, "renamed.txt"));
        // The refused target is tried as the destination here and as the source in the next check,
        // each time against a good other end, so that both ends are shown to be examined.
        EXPECT_FALSE(move_file(mine, form.target));
        EXPECT_FALSE(move_file(form.target, mine.sibling("moved.txt")));
        // Compares the whole temporary folder, `outside` included, after all the attempts on this
        // form; a file made, changed or removed on either side shows.
        EXPECT_EQ(tree_of(dir_path()), before);
    }

    // rename_file's new name, taken as one name said as it is, or refused.
    for (const std::string_view to_name :
         {std::string_view("L2/theirs.txt"), std::string_view("../theirs.txt"), std::string_view(""),
          std::string_view("."), std::string_view(".."), std::string_view("theirs\xFF.txt"), std::string_view("x:y")}) {
        SCOPED_TRACE(std::string(to_name));
        EXPECT_TRUE(file_name_refusal(to_name));
        const std::map<fs::path, std::string> before = plant();
        EXPECT_FALSE(rename_file(mine, to_name));
        EXPECT_EQ(tree_of(dir_path()), before);
    }
    EXPECT_EQ(file_name_refusal("theirs\xFF.txt"), make_error_code(WriteRefusal::unsayable_name));
    EXPECT_FALSE(file_name_refusal("mine é.txt"));
    // Relies on the last round of the loop above: it planted `mine.txt` anew and its rename was
    // refused, so the file is still there to take the new name.
    EXPECT_TRUE(rename_file(mine, "mine é.txt"));
    EXPECT_EQ(read_file_bytes(root() / "a" / path_from_utf8("mine é.txt")), "mine");
}

// A file bearing two names in the root (a second name made by a hard link): renamed or moved onto its other name,
// it is left at that name alone, as any rename leaves it; renamed or moved onto its own name, it stays.
TEST_F(FileUnderTest, ARenameOrAMoveOntoTheFilesOtherNameLeavesNothingAtTheOldName)
{
    const struct {
        const char* what;
        std::function<bool(const FileUnder& from, const FileUnder& to)> act;
    } writers[] = {
        {"renamed", [](const FileUnder& from, const FileUnder& to) { return rename_file(from, to.name()); }},
        {"moved", [](const FileUnder& from, const FileUnder& to) { return move_file(from, to); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.what);
        fs::remove_all(root());
        fs::create_directories(root());
        std::ofstream(root() / "x.txt") << "one file";
        // Both names now lead to the same file on disk, with a link count of 2.
        fs::create_hard_link(root() / "x.txt", root() / "a.txt");
        const FileUnder x {.root = root(), .file = root() / "x.txt"};
        const FileUnder a {.root = root(), .file = root() / "a.txt"};

        // Source and destination are one name here, so removing the old name would lose the file;
        // this has to succeed and leave the bytes.
        EXPECT_TRUE(writer.act(x, x));
        EXPECT_EQ(read_file_bytes(x.file), "one file");

        // A POSIX rename between two hard links of one file reports success and does nothing,
        // which would leave both names. The checks below fail if the writer stops at that.
        EXPECT_TRUE(writer.act(x, a));
        EXPECT_EQ(entry_kind(x.file), EntryKind::missing);
        EXPECT_EQ(read_file_bytes(a.file), "one file");
        EXPECT_EQ(fs::hard_link_count(a.file), 1U);
    }
}

TEST(WriteRefusalCategory, SaysEachRefusalInFrenchAndAStrayFolderIsStillALinksRefusal)
{
    EXPECT_EQ(make_error_code(WriteRefusal::stray_folder).message(),
              "lien, jonction ou fichier à la place d'un dossier");
    EXPECT_EQ(make_error_code(WriteRefusal::outside_root).message(), "fichier hors de son dossier");
    EXPECT_EQ(make_error_code(WriteRefusal::not_one_name).message(), "nom de fichier invalide");
    // Compared with a portable condition, not with a code: the refusal answers as the error for
    // too many symbolic links, so a caller testing for that condition also catches a stray folder.
    EXPECT_EQ(make_error_code(WriteRefusal::stray_folder), std::errc::too_many_symbolic_link_levels);
    EXPECT_TRUE(is_refused_entry(WriteRefusal::stray_folder));
    for (const WriteRefusal refusal : {WriteRefusal::outside_root, WriteRefusal::dot_part, WriteRefusal::not_one_name,
                                       WriteRefusal::unsayable_name, WriteRefusal::too_many_levels}) {
        // The enumerator converts to an error_code by itself, so it can be returned or compared
        // where an error_code is expected.
        const std::error_code error = refusal;
        EXPECT_EQ(error.category().name(), std::string("velmora.write"));
        EXPECT_NE(error, std::errc::too_many_symbolic_link_levels);
        // A refusal of a path must not be mistaken for the system's own "invalid argument", so the
        // category may not map it to that condition.
        EXPECT_NE(error, std::errc::invalid_argument);
        EXPECT_FALSE(is_refused_entry(error)) << error.message();
    }
}

TEST(FileBelow, TheRootIsTheFolderThatManyLevelsAboveTheFilesFolder)
{
    // Levels are counted from the file's folder, not from the file: `/d/config` is the folder, and
    // one level above it is `/d`. With 3 levels, `/d/t/s/r` leads to `/d` as well.
    EXPECT_EQ(file_below("/d/config/x.json", 1).root, fs::path("/d"));
    EXPECT_EQ(file_below("/d/x.json", 0).root, fs::path("/d"));
    EXPECT_EQ(file_below("/d/t/s/r/x.json", 3).root, fs::path("/d"));
    EXPECT_EQ(file_below("/d/x.json", 0, StrayFolder::refuse).stray, StrayFolder::refuse);
    EXPECT_EQ(file_below("/d/config/x.json", 1).sibling("y.json").file, fs::path("/d/config/y.json"));
}

} // namespace
} // namespace velmora::core
