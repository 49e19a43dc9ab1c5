// The append to a journal: at the end of the file, made when missing, never through a link nor into a non-file.

#include "core/append_write.h"

#include <filesystem>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/named_pipe.h"

namespace velmora::core::append_write_test {

namespace fs = std::filesystem;

// Each test gets a temporary folder of its own, so the links and files one test plants never meet
// another test's.
class AppendWriteTest : public ::testing::Test {
protected:
    // Builds a path inside the temporary folder and creates nothing there, so a test decides
    // itself what stands at a name.
    fs::path path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

    QTemporaryDir dir_;
};

TEST_F(AppendWriteTest, LinesGoAtTheEndOfAFileMadeWhenMissing)
{
    // An empty error code reads as false, so EXPECT_FALSE means the append passed. This first call
    // also makes the file.
    EXPECT_FALSE(unheld::append_to_file(path("journal.jsonl"), "un\n"));
    EXPECT_FALSE(unheld::append_to_file(path("journal.jsonl"), "deux\n"));
    EXPECT_EQ(read_file_bytes(path("journal.jsonl")), "un\ndeux\n");
    // A missing file is made, a missing folder is not: the append reports it and leaves it to the
    // caller.
    EXPECT_EQ(unheld::append_to_file(path("absent/journal.jsonl"), "x"), std::errc::no_such_file_or_directory);
}

TEST_F(AppendWriteTest, ALinkASecondNameOrANonFileAtTheNameIsRefusedAndLeftAsItWas)
{
    unheld::write_file_atomic(path("victim.txt"), "do not touch\n");
    fs::create_symlink(path("victim.txt"), path("to_file.jsonl"));
    // The link leads to a file that does not exist. An opening that followed it could create
    // nowhere.txt, which the check further down rules out.
    fs::create_symlink(path("nowhere.txt"), path("dangling.jsonl"));
    fs::create_directory(path("folder.jsonl"));
    EXPECT_EQ(unheld::append_to_file(path("to_file.jsonl"), "x\n"), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(unheld::append_to_file(path("dangling.jsonl"), "x\n"), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(unheld::append_to_file(path("folder.jsonl"), "x\n"), std::errc::invalid_argument);
    // A hard link is a regular file in its own right, so its kind gives nothing away; the refusal
    // has its own code, too_many_links. From here victim.txt has two names.
    fs::create_hard_link(path("victim.txt"), path("second_name.jsonl"));
    EXPECT_EQ(unheld::append_to_file(path("second_name.jsonl"), "x\n"), std::errc::too_many_links);
    EXPECT_EQ(read_file_bytes(path("victim.txt")), "do not touch\n");
    EXPECT_FALSE(fs::exists(path("nowhere.txt")));
    EXPECT_TRUE(fs::is_symlink(path("to_file.jsonl")));

    // The pipe comes last because GTEST_SKIP leaves the test at once: the checks above have run by
    // then, even on a system without named pipes.
    if (!velmora::test::make_named_pipe(path("pipe.jsonl"))) {
        GTEST_SKIP() << "this system makes no named pipe";
    }
    std::error_code piped;
    // Opening a pipe can wait for its other end, so the append has to come back by itself as well
    // as refuse.
    EXPECT_TRUE(velmora::test::returns_without_a_writer(path("pipe.jsonl"),
                                                        [&] { piped = unheld::append_to_file(path("pipe.jsonl"), "x\n"); }));
    EXPECT_EQ(piped, std::errc::invalid_argument);
}

TEST(AppendWriteRefusal, TellsWhatStandsAtTheNameFromAFailedWrite)
{
    // These are the three codes the test above gets from the append for a link, a second name, and
    // a folder or pipe.
    for (const std::errc refused :
         {std::errc::too_many_symbolic_link_levels, std::errc::too_many_links, std::errc::invalid_argument}) {
        EXPECT_TRUE(is_refused_entry(std::make_error_code(refused)));
    }
    for (const std::errc failed : {std::errc::no_space_on_device, std::errc::permission_denied,
                                   std::errc::no_such_file_or_directory, std::errc::io_error}) {
        EXPECT_FALSE(is_refused_entry(std::make_error_code(failed)));
    }
    // A default error code means success, which is no refusal either.
    EXPECT_FALSE(is_refused_entry({}));
}

TEST(AppendWriteRefusal, AFailedOpeningIsALinksRefusalWhenALinkStandsAtTheName)
{
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    const std::error_code is_a_folder = std::make_error_code(std::errc::is_a_directory);
    const struct {
        std::error_code system;
        EntryKind at_name;
        std::error_code told;
    } cases[] = {
        // A junction: refused by the system like a folder, told as the link it is, so it is replaced.
        {denied, EntryKind::link, std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        {is_a_folder, EntryKind::link, std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        // A real folder, a file another program holds, an unreadable entry: the system's answer stays.
        {is_a_folder, EntryKind::folder, is_a_folder},
        {denied, EntryKind::folder, denied},
        {denied, EntryKind::regular, denied},
        {denied, EntryKind::unreadable, denied},
        {std::make_error_code(std::errc::no_such_file_or_directory), EntryKind::missing,
         std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system.message() + " / " + std::to_string(static_cast<int>(c.at_name)));
        EXPECT_EQ(own_file_opening_error(c.system, c.at_name), c.told);
    }
    // The two functions work as a pair: permission_denied alone is no refusal, but with a link at
    // the name it becomes too_many_symbolic_link_levels, which is one.
    EXPECT_TRUE(is_refused_entry(own_file_opening_error(denied, EntryKind::link)));
    EXPECT_FALSE(is_refused_entry(own_file_opening_error(denied, EntryKind::folder)));
}

} // namespace velmora::core::append_write_test
