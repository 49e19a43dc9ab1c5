#include "ticket_printer/text.h"

#include <set>
#include <string>

#include <QString>
#include <gtest/gtest.h>

namespace velmora::ticket_printer {
namespace text_test {

std::string utf8_of(char32_t cp) {
    return QString::fromUcs4(&cp, 1).toStdString();
}

struct SanitizeCase {
    const char* input;
    const char* expected;
};

TEST(SanitizeForCp850, ReplacesTypographicCharactersByPlainOnes)
{
    const SanitizeCase cases[] = {
        // the mixed line: one character longer for oe, two for EUR
        {"L\u2019\u0153uf \u2013 2\u20AC", "L'oeuf - 2EUR"},
        {"Attendez\u2026", "Attendez..."},
        {"l`eau", "l'eau"},
        // single quotes, primes and accents used as apostrophes
        {"\u2018a\u2019b\u201Ac\u201Bd\u2032e\u00B4f`", "'a'b'c'd'e'f'"},
        // double quotes and double prime
        {"\u201Ca\u201Db\u201Ec\u201Fd\u2033", "\"a\"b\"c\"d\""},
        // dashes, minus, bullets and middle dot
        {"\u2013\u2014\u2015\u2212\u2022\u2023\u00B7", "-------"},
        {"\u0152uvre \u0153il", "OEuvre oeil"},
        // special spaces become plain spaces
        {"1\u00A0000\u202F\u20AC\u2009x\u2007y", "1 000 EUR x y"},
        // a replacement is not examined again
        {"\u2026\u2026", "......"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(sanitize_for_cp850(c.input), c.expected);
    }
}

TEST(SanitizeForCp850, ComposesCombiningAccentsIntoCodePage850Letters)
{
    EXPECT_EQ(sanitize_for_cp850("caf" "e\u0301"), "caf\u00E9");
    EXPECT_EQ(sanitize_for_cp850("E\u0300ve c\u0327a"), "\u00C8ve \u00E7a");
    EXPECT_EQ(encode_cp850(sanitize_for_cp850("e\u0301")), "\x82");
}

TEST(SanitizeForCp850, LeavesOtherCharactersAsTheyAre)
{
    const char* const unchanged[] = {
        "",
        "Pharmacie du Ch\u00E2teau, 12 rue \u00C9mile-Zola",
        "\u00C7\u00E0\u00E9\u00E8\u00EA\u00EB\u00EE\u00EF\u00F4\u00F9\u00FB\u00FC\u00FF \u00A3 \u00B0 \u00DF \u00BD",
        "\u2713 \U0001F600 \u4E2D",  // not in code page 850 either: left for the encoder to turn into "?"
    };
    for (const char* text : unchanged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sanitize_for_cp850(text), text);
    }
}

TEST(SanitizeForCp850, IsIdempotent)
{
    const std::string once = sanitize_for_cp850("\u201CNoe\u0308l\u201D \u2014 3\u00A0\u20AC\u2026 \u0153");
    EXPECT_EQ(once, "\"No\u00EBl\" - 3 EUR... oe");
    EXPECT_EQ(sanitize_for_cp850(once), once);
    // A replacement ending in a letter that composes with the combining mark after it.
    for (const char* text : {"\u0152\u0152\u0330", "3 \u20AC\u030C", "\u0153\u0301"}) {
        SCOPED_TRACE(text);
        const std::string first = sanitize_for_cp850(text);
        EXPECT_EQ(sanitize_for_cp850(first), first);
    }
    EXPECT_EQ(sanitize_for_cp850("\u0152\u0152\u0330"), "OEO\u1E1A");
}

TEST(Cp850Table, HoldsTheWellKnownPositions)
{
    const std::pair<unsigned char, char32_t> known[] = {
        {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x85, U'\u00E0'}, {0x87, U'\u00E7'}, {0x8A, U'\u00E8'},
        {0x97, U'\u00F9'}, {0x9C, U'\u00A3'}, {0x9F, U'\u0192'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'},
        {0xD5, U'\u0131'}, {0xE1, U'\u00DF'}, {0xEF, U'\u00B4'}, {0xF8, U'\u00B0'}, {0xFA, U'\u00B7'},
        {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, cp] : known) {
        SCOPED_TRACE(static_cast<int>(byte));
        EXPECT_EQ(CP850_HIGH_HALF[byte - 0x80], cp);
        EXPECT_EQ(encode_cp850(utf8_of(cp)), std::string(1, static_cast<char>(byte)));
    }
}

TEST(Cp850Table, IsABijectionOntoNonAsciiCodePoints)
{
    std::set<char16_t> seen;
    for (std::size_t i = 0; i < CP850_HIGH_HALF.size(); ++i) {
        const char16_t cp = CP850_HIGH_HALF[i];
        EXPECT_GE(cp, 0x80) << i;
        EXPECT_TRUE(seen.insert(cp).second) << "duplicate at byte " << (0x80 + i);
        // every byte decodes and encodes back to itself
        EXPECT_EQ(encode_cp850(utf8_of(cp)), std::string(1, static_cast<char>(0x80 + i)));
    }
    EXPECT_EQ(seen.size(), 128U);
}

TEST(EncodeCp850, KeepsAsciiAndEncodesEachCodePointAsOneByte)
{
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) {
        ascii.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(encode_cp850(ascii), ascii);

    EXPECT_EQ(encode_cp850("Caf\u00E9 cr\u00E8me \u00BD \u00E0 2\u00A3"), "Caf\x82 cr\x8Ame \xAB \x85 2\x9C");
    EXPECT_EQ(encode_cp850(""), "");
}

TEST(EncodeCp850, GivesOneQuestionMarkPerMissingCodePoint)
{
    const SanitizeCase cases[] = {
        {"5\u20AC", "5?"},
        {"\u0153uf", "?uf"},
        {"a\u2713b", "a?b"},
        {"\U0001F600!", "?!"},           // a code point outside the BMP is still one "?"
        {"e\u0301", "e?"},                // the encoder does not compose: the caller sanitizes first
        {"\u4E2D\u6587", "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(encode_cp850(c.input), c.expected);
    }
    // Bytes that are not UTF-8 never come out raw.
    const std::string broken = encode_cp850("a\xFF" "b");
    EXPECT_EQ(broken.front(), 'a');
    EXPECT_EQ(broken.back(), 'b');
    EXPECT_EQ(broken.find('\xFF'), std::string::npos);
}

TEST(Utf8Helpers, CountAndSliceByCodePoints)
{
    const std::pair<const char*, std::size_t> lengths[] = {
        {"", 0}, {"abc", 3}, {"\u00E9t\u00E9", 3}, {"\U0001F600x", 2}, {"e\u0301", 2}, {"\u20AC", 1},
    };
    for (const auto& [text, length] : lengths) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8_length(text), length);
        EXPECT_EQ(encode_cp850(text).size(), length);  // one printed column per code point
    }

    EXPECT_EQ(utf8_substr("P\u00E2t\u00E9 chaud", 2, 3), "t\u00E9 ");
    EXPECT_EQ(utf8_substr("P\u00E2t\u00E9 chaud", 3), "\u00E9 chaud");
    EXPECT_EQ(utf8_substr("\u00E9\U0001F600\u00E8", 1, 1), "\U0001F600");
    EXPECT_EQ(utf8_substr("abc", 1, 100), "bc");
    EXPECT_EQ(utf8_substr("abc", 3), "");
    EXPECT_EQ(utf8_substr("abc", 10, 2), "");
    EXPECT_EQ(utf8_substr("abc", 0, 0), "");
}

} // namespace
} // namespace velmora::ticket_printer
