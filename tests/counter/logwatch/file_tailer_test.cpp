// Following a growing log: start position, lines handed out once and whole, line boundaries, undecodable bytes,
// truncation, and the shared tailer that a polling thread and a folder callback read in turn.

#include "counter/logwatch/file_tailer.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace file_tailer_test {

using Lines = std::vector<std::string>;
using velmora::testing::LogCapture;

class TailedFile : public ::testing::Test {
protected:
    void append(const std::string& bytes) const { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }
    void replace(const std::string& bytes) const { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }

    QTemporaryDir dir_;
    const std::filesystem::path path_ = dir_.filePath("zevevidaz.log").toStdString();
};

TEST_F(TailedFile, StartPositionSkipsExistingContentOnlyWhenAskedAndWhenTheFileExists)
{
    FileTailer before_creation(path_);
    append("old 1\nold 2\n");
    FileTailer at_end(path_);
    FileTailer from_start(path_, DEFAULT_LOG_ENCODING, false);

    EXPECT_EQ(at_end.offset(), 12u);
    EXPECT_TRUE(at_end.read_new_lines().empty());
    EXPECT_EQ(from_start.read_new_lines(), (Lines{"old 1", "old 2"}));
    EXPECT_EQ(before_creation.read_new_lines(), (Lines{"old 1", "old 2"}));

    append("new\n");
    EXPECT_EQ(at_end.read_new_lines(), Lines{"new"});
    EXPECT_EQ(from_start.read_new_lines(), Lines{"new"});
}

TEST_F(TailedFile, MissingFileGivesNothingAndChangesNothing)
{
    FileTailer tailer(path_);
    EXPECT_TRUE(tailer.read_new_lines().empty());
    EXPECT_EQ(tailer.offset(), 0u);
    EXPECT_TRUE(tailer.partial().empty());
}

TEST_F(TailedFile, UnfinishedLineWaitsForItsLineFeedThenComesOutWholeAndOnce)
{
    append("");
    FileTailer tailer(path_);

    append("I 14/02/2025 09:41:07 LiveEd");
    EXPECT_TRUE(tailer.read_new_lines().empty());
    EXPECT_EQ(tailer.partial(), "I 14/02/2025 09:41:07 LiveEd");
    EXPECT_EQ(tailer.offset(), 28u);

    append("it: nom: A, CIP: 1, qte: 2\r\nsecond half");
    EXPECT_EQ(tailer.read_new_lines(), Lines{"I 14/02/2025 09:41:07 LiveEdit: nom: A, CIP: 1, qte: 2"});
    EXPECT_EQ(tailer.partial(), "second half");

    append(" done\n");
    EXPECT_EQ(tailer.read_new_lines(), Lines{"second half done"});
    EXPECT_TRUE(tailer.read_new_lines().empty());
}

TEST_F(TailedFile, LineWithoutLineFeedPastTheBoundIsDroppedWithOneWarning)
{
    LogCapture log{APP_LOGGER_NAME};
    append("");
    FileTailer tailer(path_, DEFAULT_LOG_ENCODING, true, 16);

    append("0123456789");
    EXPECT_TRUE(tailer.read_new_lines().empty());
    append("0123456789");
    EXPECT_TRUE(tailer.read_new_lines().empty());
    EXPECT_TRUE(tailer.partial().empty());
    append("more of the same line");
    EXPECT_TRUE(tailer.read_new_lines().empty());
    EXPECT_TRUE(tailer.partial().empty());
    append(" end\nnext\ntail");
    EXPECT_EQ(tailer.read_new_lines(), Lines{"next"});
    EXPECT_EQ(tailer.partial(), "tail");
    EXPECT_EQ(log.messages(spdlog::level::warn).size(), 1U);

    // A large addition in one read: a line before it and after it are kept, the endless one between is not held.
    append("\nbefore\n" + std::string(300'000, 'x') + "\nafter\n" + std::string(300'000, 'y'));
    EXPECT_EQ(tailer.read_new_lines(), (Lines{"tail", "before", "after"}));
    EXPECT_TRUE(tailer.partial().empty());
    EXPECT_EQ(log.messages(spdlog::level::warn).size(), 3U);
}

TEST_F(TailedFile, MultiByteCharacterSplitAcrossReadsIsDecodedWhole)
{
    append("");
    FileTailer tailer(path_);
    const std::string e_acute = "\xc3\xa9";

    append("caf" + e_acute.substr(0, 1));
    EXPECT_TRUE(tailer.read_new_lines().empty());
    append(e_acute.substr(1) + "\n");
    EXPECT_EQ(tailer.read_new_lines(), Lines{"caf" + e_acute});
}

TEST_F(TailedFile, TruncationBelowTheReadPositionRestartsFromTheFirstByte)
{
    append("a long first line\npending");
    FileTailer tailer(path_, DEFAULT_LOG_ENCODING, false);
    EXPECT_EQ(tailer.read_new_lines(), Lines{"a long first line"});

    replace("new\n");
    EXPECT_EQ(tailer.read_new_lines(), Lines{"new"});
    EXPECT_EQ(tailer.offset(), 4u);
}

TEST_F(TailedFile, UndecodableBytesBecomeReplacementCharacters)
{
    append("");
    FileTailer tailer(path_);
    append("nom: X\xff\xfeY\n");
    EXPECT_EQ(tailer.read_new_lines(), Lines{"nom: X\xef\xbf\xbd\xef\xbf\xbdY"});
}

TEST(DecodeLogBytes, UnknownEncodingDecodesAsUtf8AndLatin1IsHonoured)
{
    EXPECT_EQ(decode_log_bytes("caf\xc3\xa9", "no-such-encoding"), "caf\xc3\xa9");
    EXPECT_EQ(decode_log_bytes("caf\xe9", "latin-1"), "caf\xc3\xa9");
}

TEST(SplitLogLines, SplitsAtEveryLineBoundary)
{
    const std::vector<std::pair<std::string, Lines>> cases{
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\n", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"1\v2\f3\x1c" "4\x1d" "5\x1e" "6\n", {"1", "2", "3", "4", "5", "6"}},
        {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d\n", {"a", "b", "c", "d"}},
        {"tab\tstays\n", {"tab\tstays"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(split_log_lines(text), expected);
    }
}

TEST(IsSameLogPath, ComparesAbsolutePathsWithoutRegardToCase)
{
    const std::filesystem::path folder = std::filesystem::absolute("logs");
    EXPECT_TRUE(is_same_log_path(folder / "ZEVEVIDAZ.LOG", folder / "zevevidaz.log"));
    EXPECT_TRUE(is_same_log_path(folder / "." / "zevevidaz.log", "logs/zevevidaz.log"));
    EXPECT_FALSE(is_same_log_path(folder / "zevevidaz.log.txt", folder / "zevevidaz.log"));
    EXPECT_FALSE(is_same_log_path(folder / "other" / "zevevidaz.log", folder / "zevevidaz.log"));
}

TEST_F(TailedFile, SharedTailerRestartReadsTheRecreatedFileFromItsFirstLineAndDropsTheOldTail)
{
    append("before\n");
    SharedTailer shared(path_);
    Lines handled;
    const auto keep = [&handled](const std::string& line) { handled.push_back(line); };

    append("one\nhalf of an old line");
    shared.read_and_handle(keep);
    EXPECT_EQ(handled, Lines{"one"});

    replace("first of new file\n");
    shared.restart_and_handle(keep);
    shared.read_and_handle(keep);
    EXPECT_EQ(handled, (Lines{"one", "first of new file"}));
}

TEST_F(TailedFile, ALargeAdditionIsHandedOutOneBatchOfBytesAtATime)
{
    FileTailer small(path_, DEFAULT_LOG_ENCODING, true, MAX_LOG_LINE_BYTES, 10);
    append("one\ntwo\nthree\n");
    EXPECT_EQ(small.read_new_lines(), (Lines {"one", "two"}));
    EXPECT_TRUE(small.has_more());
    EXPECT_EQ(small.read_new_lines(), Lines {"three"});
    EXPECT_FALSE(small.has_more());

    // Three batches and a half of lines at once: one read holds one batch, the shared tailer hands out all of it.
    replace("");
    FileTailer tailer(path_);
    SharedTailer shared(path_);
    const std::string line(99, 'x');
    const std::size_t count = (MAX_LOG_BATCH_BYTES * 7 / 2) / (line.size() + 1);
    std::string addition;
    for (std::size_t i = 0; i < count; ++i) {
        addition += line + "\n";
    }
    append(addition);
    const Lines first = tailer.read_new_lines();
    EXPECT_TRUE(tailer.has_more());
    EXPECT_LE(first.size() * (line.size() + 1), MAX_LOG_BATCH_BYTES);
    EXPECT_GT(first.size(), 0U);
    std::size_t handled = 0;
    shared.read_and_handle([&](const std::string& got) {
        handled += got == line ? 1 : 0;
    });
    EXPECT_EQ(handled, count);
}

TEST_F(TailedFile, SharedTailerLosesTheRestOfABatchWhenTheHandlerThrowsAndReadsOnAfterwards)
{
    append("");
    SharedTailer shared(path_);
    Lines handled;
    append("1\nboom\n3\n");
    EXPECT_THROW(shared.read_and_handle([&handled](const std::string& line) {
        if (line == "boom") {
            throw std::runtime_error("boom");
        }
        handled.push_back(line);
    }),
                 std::runtime_error);
    append("4\n");
    shared.read_and_handle([&handled](const std::string& line) { handled.push_back(line); });
    EXPECT_EQ(handled, (Lines{"1", "4"}));
}

} // namespace
} // namespace velmora::counter
