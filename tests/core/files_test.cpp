/*
 * Checks how whole files, file ends, text and JSON are read, and how the atomic write replaces a
 * file. A test mostly writes its input with the unheld writer into its own temporary folder, then
 * reads it back through the function under test. The readers return an optional, and an empty one
 * stands for a missing, oversized, malformed or non-regular source, so an empty string remains a
 * valid result. Tests that need a device or a named pipe skip themselves, or that part, where the
 * machine has none.
 */
#include "core/files.h"

#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/temporary_files.h"

namespace velmora::core {
namespace files_test {

class FilesTest : public ::testing::Test {
protected:
    // Joins the name to the temporary folder without asking whether it exists, so it serves for
    // absent files too.
    std::filesystem::path path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(FilesTest, JsonIsReadWithOrWithoutByteOrderMarkAndKeepsKeyOrder)
{
    const std::string body = R"({"z": 1, "a": "é"})";
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        ASSERT_TRUE(unheld::write_file_atomic(path("c.json"), prefix + body));
        const auto value = read_json_file(path("c.json"));
        ASSERT_TRUE(value.has_value());
        // Shows that the order of the file is kept: the default nlohmann object sorts its keys and
        // would give "a" first.
        EXPECT_EQ(value->begin().key(), "z");
        EXPECT_EQ((*value)["a"], "é");
    }
}

TEST_F(FilesTest, JsonReadGivesNothingForMissingOrBrokenFiles)
{
    EXPECT_FALSE(read_json_file(path("absent.json")).has_value());
    ASSERT_TRUE(unheld::write_file_atomic(path("broken.json"), "{\"a\": "));
    EXPECT_FALSE(read_json_file(path("broken.json")).has_value());
    // Well-formed JSON, so its depth is the reason for the refusal: 100 arrays inside one object.
    ASSERT_TRUE(unheld::write_file_atomic(path("deep.json"), "{\"a\": " + std::string(100, '[') + std::string(100, ']') + "}"));
    EXPECT_FALSE(read_json_file(path("deep.json")).has_value());
    std::filesystem::create_directory(path("folder.json"));
    EXPECT_FALSE(read_json_file(path("folder.json")).has_value());
    EXPECT_FALSE(read_file_bytes(path("folder.json")).has_value());
}

TEST_F(FilesTest, AtomicWriteReplacesTargetAndLeavesNoTemporaryFile)
{
    // Neither `sub` nor `dir` exists, so the first write also has to make the folders; the second
    // then meets an existing target.
    const auto target = path("sub/dir/state.json");
    ASSERT_TRUE(unheld::write_file_atomic(target, "first"));
    ASSERT_TRUE(unheld::write_file_atomic(target, "second"));
    EXPECT_EQ(read_text_file(target), "second");
    EXPECT_EQ(testing::temporary_files_beside(target), std::vector<std::string> {});
    EXPECT_EQ(temporary_path_for(target).filename(), "state.json.tmp");
}

TEST_F(FilesTest, FailedWriteLeavesTargetUntouched)
{
    const auto target = path("keep.txt");
    ASSERT_TRUE(unheld::write_file_atomic(target, "kept"));
    {
        // A disk that refuses the bytes makes the write fail.
        const testing::RefusedFileBytes full_disk;
        // Tried inside the block, so that the refusal of bytes is over before the target is read
        // back.
        EXPECT_FALSE(unheld::write_file_atomic(target, "lost"));
    }
    EXPECT_EQ(read_text_file(target), "kept");
    EXPECT_EQ(testing::temporary_files_beside(target), std::vector<std::string> {});
}

TEST_F(FilesTest, TextReadDropsByteOrderMarkOnly)
{
    ASSERT_TRUE(unheld::write_file_atomic(path("t.txt"), "\xEF\xBB\xBFligne\xEF\xBB\xBF"));
    EXPECT_EQ(read_text_file(path("t.txt")), "ligne\xEF\xBB\xBF");
    // The mark takes 3 bytes, "ligne" 5 and the second mark 3: the byte read keeps all 11, while
    // the text read drops the first 3.
    EXPECT_EQ(read_file_bytes(path("t.txt"))->size(), 11u);
}

TEST_F(FilesTest, AFileAtItsCapReadsWholeAndOneByteMoreIsUnreadable)
{
    constexpr std::size_t CAP = 200 * 1024; // several read pieces
    std::string bytes(CAP, 'x');
    // A different last byte makes a lost or misplaced end show, which a run of equal bytes could
    // hide.
    bytes.back() = 'y';
    ASSERT_TRUE(unheld::write_file_atomic(path("cap.bin"), bytes));
    EXPECT_EQ(read_file_bytes(path("cap.bin"), CAP), bytes);
    // One byte over the cap gives nothing at all, not the first CAP - 1 bytes: a caller never
    // takes a cut file for a whole one.
    EXPECT_FALSE(read_file_bytes(path("cap.bin"), CAP - 1).has_value());
    EXPECT_FALSE(read_text_file(path("cap.bin"), CAP - 1).has_value());

    ASSERT_TRUE(unheld::write_file_atomic(path("cap.json"), R"({"a": 1})"));
    // The text `{"a": 1}` is 8 bytes long, so a cap of 8 is just enough and 7 is one short.
    EXPECT_TRUE(read_json_file(path("cap.json"), 8).has_value());
    EXPECT_FALSE(read_json_file(path("cap.json"), 7).has_value());

    // A larger file than the default cap, made sparse: refused without being read.
    {
        std::ofstream sparse(path("big.bin"), std::ios::binary);
        // Seeking past the end and writing one byte gives a size of the cap plus 1 without storing
        // the gap on file systems that support holes.
        sparse.seekp(static_cast<std::streamoff>(FILE_READ_MAX_BYTES));
        sparse.put('z');
    }
    ASSERT_EQ(std::filesystem::file_size(path("big.bin")), FILE_READ_MAX_BYTES + 1);
    EXPECT_FALSE(read_file_bytes(path("big.bin")).has_value());
    EXPECT_EQ(read_file_bytes(path("big.bin"), FILE_READ_MAX_BYTES + 1)->size(), FILE_READ_MAX_BYTES + 1);
}

TEST_F(FilesTest, ATailReadGivesAFileOverItsCapFromTheFirstLineThatStartsInItsLastBytes)
{
    ASSERT_TRUE(unheld::write_file_atomic(path("small.txt"), "a\nb\n"));
    EXPECT_EQ(read_file_tail(path("small.txt"), 4).value().bytes, "a\nb\n");
    EXPECT_TRUE(read_file_tail(path("small.txt"), 4).value().whole);

    // The last 6 bytes of "first\nsecond\nthird\n" are "third\n": "\n" comes just before them, so the line is whole.
    ASSERT_TRUE(unheld::write_file_atomic(path("lines.txt"), "first\nsecond\nthird\n"));
    struct Case {
        std::size_t cap;
        std::string tail;
    };
    // The file has 19 bytes. A cap of 12 begins inside "second", so that cut line is dropped; 13
    // begins exactly at it, so it is kept. With 3, no line starts in "rd\n", and the tail is empty
    // but still a value.
    for (const Case& c :
         {Case {6, "third\n"}, Case {7, "third\n"}, Case {12, "third\n"}, Case {13, "second\nthird\n"}, Case {3, ""}}) {
        const auto tail = read_file_tail(path("lines.txt"), c.cap);
        ASSERT_TRUE(tail.has_value()) << c.cap;
        EXPECT_EQ(tail->bytes, c.tail) << c.cap;
        EXPECT_FALSE(tail->whole) << c.cap;
    }
    EXPECT_FALSE(read_file_tail(path("missing.txt"), 10).has_value());

    // A sparse file far over its cap: only the tail is read, whatever lies before it.
    {
        std::ofstream sparse(path("big.txt"), std::ios::binary);
        // The cast comes before the product, so the multiplication is done in the stream's offset
        // type.
        sparse.seekp(static_cast<std::streamoff>(FILE_READ_MAX_BYTES) * 4);
        sparse << "\nlast line\n";
    }
    const auto tail = read_file_tail(path("big.txt"), 1000);
    ASSERT_TRUE(tail.has_value());
    // The last 1000 bytes begin within the zeros of the gap; they belong to a cut line and are
    // dropped up to the first newline.
    EXPECT_EQ(tail->bytes, "last line\n");
}

TEST_F(FilesTest, AnEndlessDeviceIsRefused)
{
    // A source with no size and no end, which a read would never finish: no regular file, so never read.
    if (!std::filesystem::exists("/dev/zero")) {
        GTEST_SKIP() << "no /dev/zero on this machine";
    }
    EXPECT_FALSE(read_file_bytes("/dev/zero", 100'000).has_value());
    EXPECT_FALSE(read_file_bytes("/dev/zero").has_value());
}

TEST_F(FilesTest, OnlyRegularFilesAreReadAndAPipeIsRefusedWithoutWaitingForAWriter)
{
    // A pipe with no writer would hold an open that waits for one; a pipe that has one, or a device, has no size
    // and no end. Each reader refuses them at once, also through a link that looks like a plain file.
    const std::filesystem::path fifo = path("wph0009.pdf");
    if (!velmora::test::make_named_pipe(fifo)) {
        GTEST_SKIP() << "cannot make a named pipe here";
    }
    std::filesystem::create_symlink(fifo, path("link.log"));
    for (const std::filesystem::path& source : {fifo, path("link.log")}) {
        SCOPED_TRACE(source.filename().string());
        // Starts false, so a body that did not reach its end cannot pass for a refusal.
        bool refused = false;
        EXPECT_TRUE(velmora::test::returns_without_a_writer(fifo, [&] {
            refused = !read_file_bytes(source).has_value() && !read_file_tail(source, 100).has_value()
                && !read_file_last_bytes(source, 100).has_value() && !read_json_file(source).has_value();
        }));
        EXPECT_TRUE(refused);
    }
    if (std::filesystem::exists("/dev/zero")) {
        std::filesystem::create_symlink("/dev/zero", path("zero.log"));
        EXPECT_FALSE(read_file_last_bytes(path("zero.log"), 100).has_value());
        EXPECT_FALSE(read_file_tail(path("zero.log"), 100).has_value());
    }
}

TEST_F(FilesTest, TheLastBytesAreCutAnywhere)
{
    ASSERT_TRUE(unheld::write_file_atomic(path("log.txt"), "line one\nline two\n"));
    EXPECT_EQ(read_file_last_bytes(path("log.txt"), 100), "line one\nline two\n");
    // The last 6 bytes begin in the middle of "line", and nothing is dropped, unlike the tail
    // read, which starts at a line.
    EXPECT_EQ(read_file_last_bytes(path("log.txt"), 6), "e two\n");
    // Asking for 0 bytes of a readable file gives an empty string, which differs from the nothing
    // given for a missing file.
    EXPECT_EQ(read_file_last_bytes(path("log.txt"), 0), "");
    EXPECT_FALSE(read_file_last_bytes(path("missing.txt"), 6).has_value());
}

} // namespace
} // namespace velmora::core
