#include "ticket_printer/text_wrap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::ticket_printer {
namespace text_wrap_test {

std::vector<std::string> utf8_all(const std::vector<std::u32string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
        out.push_back(to_utf8(t));
    }
    return out;
}

struct ChunkCase {
    std::string text;
    std::vector<std::string> chunks;
};

TEST(TextWrapChunks, WordsSpacesHyphensAndDashes) {
    const std::vector<ChunkCase> cases = {
        {"anti-inflammatoire", {"anti-", "inflammatoire"}},
        {"bien-être", {"bien-", "être"}},          // letters in the Unicode sense
        {"pré-inscription", {"pré-", "inscription"}},
        {"e-mail", {"e-mail"}},                   // one letter before the hyphen
        {"ab-c", {"ab-c"}},                       // one letter after it
        {"ab-cd", {"ab-", "cd"}},
        {"a-b-cd", {"a-b-", "cd"}},               // letter, hyphen, letter, hyphen
        {"ab-c-de", {"ab-", "c-", "de"}},
        {"x-y-z-w", {"x-y-", "z-w"}},
        {"ab_c-de", {"ab_c-", "de"}},             // the underscore counts as a letter
        {"a1-bc", {"a1-bc"}},                     // digits are not letters
        {"ab-1c", {"ab-1c"}},
        {"12-34", {"12-34"}},
        {"mot--mot", {"mot", "--", "mot"}},
        {"mot!--mot", {"mot!", "--", "mot"}},
        {"ab--cd-ef", {"ab", "--", "cd-", "ef"}},
        {"--mot", {"--mot"}},                     // no word before the dash
        {"mot--", {"mot--"}},                     // no word after it
        {"a  b", {"a", "  ", "b"}},
        {"  ab", {"  ", "ab"}},
        {"mot\u3000mot", {"mot\u3000mot"}},       // other Unicode spaces are ordinary characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_all(split_wrap_chunks(to_code_points(c.text))), c.chunks) << c.text;
    }
}

TEST(TextWrapSpaces, TabsExpandAndTheSixSpacesBecomeSpaces) {
    EXPECT_EQ(to_utf8(expand_tabs(U"a\tb")), "a       b");
    EXPECT_EQ(to_utf8(expand_tabs(U"abcdefgh\tx")), "abcdefgh        x");
    EXPECT_EQ(to_utf8(expand_tabs(U"ab\tc\r\td")), "ab      c\r        d"); // CR restarts the column
    EXPECT_EQ(to_utf8(normalize_wrap_spaces(U"a\tb\nc\vd\fe\rf\u00a0g")), "a       b c d e f\u00a0g");
}

TEST(TextWrapSpaces, BlankMeansUnicodeWhiteSpaceOnly) {
    EXPECT_TRUE(is_blank(U""));
    EXPECT_TRUE(is_blank(U" \t\n\u00a0\u3000\u2028\x1c\x1f\x85"));
    EXPECT_FALSE(is_blank(U"\u200b")); // zero-width space is a format character
    EXPECT_FALSE(is_blank(U"  a  "));
}

struct LinesCase {
    std::u32string text;
    std::vector<std::string> lines;
};

TEST(TextWrapLines, LineBoundaries) {
    const std::vector<LinesCase> cases = {
        {U"", {}},
        {U"a", {"a"}},
        {U"a\n", {"a"}},
        {U"\n", {""}},
        {U"a\r\nb\rc\vd\fe", {"a", "b", "c", "d", "e"}},
        {U"a\x1c" U"b\x1d" U"c\x1e" U"d\x85" U"e\u2028f\u2029g", {"a", "b", "c", "d", "e", "f", "g"}},
        {U"a\n\nb\n\n", {"a", "", "b", ""}},
        {U"a\x1f" U"b", {"a\x1f" "b"}}, // 1F is no line boundary
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_all(split_line_boundaries(c.text)), c.lines) << to_utf8(c.text);
    }
}

struct WrapCase {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
};

TEST(TextWrapFill, GreedyFillAndOverLongChunks) {
    const std::vector<WrapCase> cases = {
        {std::string(50, 'a'), 42, {std::string(42, 'a'), std::string(8, 'a')}},
        {"un deux trois quatre", 9, {"un deux", "trois", "quatre"}},
        {"  ab cd", 4, {"  ab", "cd"}},                             // leading spaces of the first line stay
        {"ab  cd", 2, {"ab", "cd"}},                                // spaces beginning a later line go
        {"anti-inflammatoire", 10, {"anti-infla", "mmatoire"}},
        {"e-mailaddresslong", 8, {"e-", "mailaddr", "esslong"}},     // long chunk cut after its hyphen
        {"voir: e-mailaddresslong", 10, {"voir: e-", "mailaddres", "slong"}},
        {"---------x", 4, {"----", "----", "-x"}},                   // only hyphens before: cut at the room
        {"abc longwordxyz", 4, {"abc ", "long", "word", "xyz"}},    // a full line keeps its last space
        {"abc  longwordxyz", 5, {"abc  ", "longw", "ordxy", "z"}},
        {"\tab", 4, {"ab"}},
        {"   ", 5, {}},
        {"mot\u3000mot", 3, {"mot", "\u3000mo", "t"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_all(fill_paragraph(to_code_points(c.text), c.width)), c.lines)
            << c.text << " @" << c.width;
    }
    EXPECT_THROW(fill_chunks({U"a"}, 0), std::invalid_argument);
}

// A receipt may carry one huge unbroken token (a pasted link, a scanner burst): each character is visited a
// bounded number of times, where cutting the chunk's front off at every line used to move all the rest again.
TEST(TextWrapFill, OverLongChunkCostsLinearWork) {
    constexpr std::size_t N = 20'000;
    constexpr std::size_t WIDTH = 42;
    struct Shape {
        const char* name;
        std::u32string text;
        std::u32string joined_lines;
    };
    std::u32string digits_and_hyphens; // never cut into chunks: hyphens between digits are no word cuts
    for (std::size_t i = 0; i < N / 2; ++i) {
        digits_and_hyphens += U"1-";
    }
    const std::vector<Shape> shapes = {
        {"one long word", std::u32string(N, U'a'), std::u32string(N, U'a')},
        // Full lines of spaces at the start give no line; the spaces left over begin the first line.
        {"spaces before a word", std::u32string(N, U' ') + U"x", std::u32string(N % WIDTH, U' ') + U"x"},
        {"a letter then hyphens", U"a" + std::u32string(N, U'-'), U"a" + std::u32string(N, U'-')},
        {"digits and hyphens", digits_and_hyphens, digits_and_hyphens},
    };
    for (const auto& shape : shapes) {
        FillWork work;
        const auto lines = fill_chunks(split_wrap_chunks(shape.text), WIDTH, work);
        EXPECT_LE(work.characters, 5 * shape.text.size()) << shape.name;
        EXPECT_GT(work.characters, 0U) << shape.name;
        std::u32string joined;
        for (const auto& line : lines) {
            EXPECT_LE(line.size(), WIDTH) << shape.name;
            joined += line;
        }
        EXPECT_EQ(joined, shape.joined_lines) << shape.name;
    }
}

TEST(TextWrapText, ParagraphsOnlyWhenTheTextHoldsLineFeed) {
    const std::vector<WrapCase> cases = {
        {"a\n\nb", 10, {"a", "", "b"}},
        {"a\n   \nb", 10, {"a", "", "b"}},        // a blank paragraph gives one empty line
        {"a\rb\vc", 10, {"a b c"}},               // without LF: one paragraph, boundaries become spaces
        {"a\rb\nc", 10, {"a", "b", "c"}},
        {"un deux\ntrois quatre", 5, {"un", "deux", "trois", "quatr", "e"}},
        {"x\n", 10, {"x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_all(wrap_text(to_code_points(c.text), c.width)), c.lines) << c.text;
    }
}

TEST(TextWrapText, CountsCodePointsNotBytes) {
    EXPECT_EQ(utf8_all(wrap_text(to_code_points("éééé ààà"), 4)), (std::vector<std::string>{"éééé", "ààà"}));
    EXPECT_EQ(to_utf8(to_code_points("Œuf 🍳")), "Œuf 🍳");
}

} // namespace
} // namespace velmora::ticket_printer
