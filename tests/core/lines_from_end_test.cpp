// Reading a file's lines from its end: the same lines as a forward split whatever the block size, overlong
// lines skipped without being kept, and only the tail read when the caller stops early.

#include "core/lines_from_end.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::core {
namespace lines_from_end_test {

// The lines of `text` split forward, last first: boundaries LF, CR and CR LF; no line after a final boundary.
std::vector<std::string> reversed_split(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return {lines.rbegin(), lines.rend()};
}

std::vector<std::string> all_lines(LinesFromEnd& reader)
{
    std::vector<std::string> lines;
    while (auto line = reader.previous_line()) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

class LinesFromEndTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& bytes)
    {
        const std::filesystem::path path = dir_.filePath("log.txt").toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(LinesFromEndTest, GivesTheForwardSplitLastFirstWhateverTheBlockSize)
{
    const std::vector<std::string> texts{
        "",
        "one",
        "one\n",
        "\n",
        "\n\n",
        "a\nb\r\nc\rd",
        "a\r\n\r\nb\r\n",
        "\r\n\rx\n\r",
        "first line\r\nsecond é line\n\nfourth\r",
    };
    for (const auto& text : texts) {
        for (const std::size_t block : {1U, 2U, 3U, 7U, 64U}) {
            SCOPED_TRACE(::testing::Message() << '"' << text << "\" in blocks of " << block);
            LinesFromEnd reader(write(text), block);
            EXPECT_EQ(all_lines(reader), reversed_split(text));
            EXPECT_EQ(reader.bytes_read(), text.size());
        }
    }
}

TEST_F(LinesFromEndTest, SkipsLinesLongerThanTheMaximumWhereverTheyStand)
{
    const std::string long_line(100, 'x');
    const std::string text = long_line + "\nshort\r\n" + long_line + "\r\nlast\n" + long_line;
    for (const std::size_t block : {1U, 5U, 16U, 1000U}) {
        SCOPED_TRACE(block);
        LinesFromEnd reader(write(text), block, 20);
        EXPECT_EQ(all_lines(reader), (std::vector<std::string>{"last", "short"}));
    }
}

TEST_F(LinesFromEndTest, StoppingEarlyReadsOnlyTheTail)
{
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "filler line " + std::to_string(i) + "\n";
    }
    text += "wanted\nafter\n";
    LinesFromEnd reader(write(text), 4096);

    EXPECT_EQ(reader.previous_line(), "after");
    EXPECT_EQ(reader.previous_line(), "wanted");
    EXPECT_EQ(reader.bytes_read(), 4096U);
}

TEST_F(LinesFromEndTest, ReadsNoMoreThanTheBytesAllowedAndGivesNoLineCutThere)
{
    const std::string text = "first\r\nsecond\nthird\r\n\r\nfifth line\rsixth\r\n";
    for (std::size_t allowed = 0; allowed <= text.size() + 1; ++allowed) {
        // The lines whose boundary before them lies in the tail allowed; the whole split when that is the file.
        std::vector<std::string> expected = reversed_split(text.substr(text.size() - std::min(allowed, text.size())));
        if (allowed < text.size() && !expected.empty()) {
            expected.pop_back();
        }
        for (const std::size_t block : {1U, 3U, 64U}) {
            SCOPED_TRACE(::testing::Message() << allowed << " bytes allowed, in blocks of " << block);
            LinesFromEnd reader(write(text), block, LinesFromEnd::DEFAULT_MAX_LINE_BYTES, allowed);
            EXPECT_EQ(all_lines(reader), expected);
            EXPECT_LE(reader.bytes_read(), allowed);
        }
    }
}

TEST_F(LinesFromEndTest, ALongLineWithoutLineEndsIsReadInOnePass)
{
    // Sixteen megabytes in blocks of a kilobyte: each block is looked at once and copied into the line once, where
    // joining each block to the bytes held and looking at them all again would take hours.
    const std::string line(16U * 1024U * 1024U, 'x');
    LinesFromEnd reader(write("before\n" + line), 1024, line.size());
    EXPECT_EQ(reader.previous_line(), line);
    EXPECT_EQ(reader.previous_line(), "before");
    EXPECT_EQ(reader.previous_line(), std::nullopt);

    LinesFromEnd skipped(write("before\n" + line), 1024, line.size() - 1);
    EXPECT_EQ(all_lines(skipped), std::vector<std::string> {"before"});
}

TEST_F(LinesFromEndTest, MissingFileOrFolderHasNoLine)
{
    LinesFromEnd missing(dir_.filePath("absent.txt").toStdString());
    EXPECT_EQ(missing.previous_line(), std::nullopt);
    LinesFromEnd folder(dir_.path().toStdString());
    EXPECT_EQ(folder.previous_line(), std::nullopt);
}

} // namespace lines_from_end_test
} // namespace velmora::core
