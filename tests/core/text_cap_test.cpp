#include "core/text_cap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::core {
namespace text_cap_test {

TEST(CappedForLog, ShortTextsPassAndLongOnesAreCutOnACharacterBoundary)
{
    struct Case {
        std::string text;
        std::size_t max_bytes;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd\u2026 (5 octets)"},
        // "é" is two bytes: a cut falling between them keeps neither.
        {"abcé", 4, "abc\u2026 (5 octets)"},
        {"ééé", 5, "éé\u2026 (6 octets)"},
        // "€" is three bytes; a cut at its second or third byte drops it whole.
        {"a€b", 2, "a\u2026 (5 octets)"},
        {"a€b", 3, "a\u2026 (5 octets)"},
        {"a€b", 4, "a€\u2026 (5 octets)"},
        {"€€", 0, "\u2026 (6 octets)"},
    };
    for (const auto& [text, max_bytes, expected] : cases) {
        EXPECT_EQ(capped_for_log(text, max_bytes), expected) << text << " / " << max_bytes;
    }
}

TEST(CappedForLog, AnOutsideValueKeepsItsFirstTwoHundredBytes)
{
    const std::string status(1'000'000, 'x');
    EXPECT_EQ(capped_for_log(status), std::string(200, 'x') + "\u2026 (1000000 octets)");
}

TEST(CappedForLog, AnOutsideValueStaysOnOneLineAndReadsInOrder)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"abc\n[RENOUV] forged line", "abc\\n[RENOUV] forged line"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("a\0b\x1b[31m\x7f", 9), "a\\x00b\\x1B[31m\\x7F"},
        // NEL, the line separator, a right-to-left override and an isolate.
        {"a\u0085b\u2028c\u202Ed\u2066e", "a\\u0085b\\u2028c\\u202Ed\\u2066e"},
        // Bytes that do not begin a UTF-8 character are written as escapes; accented letters pass.
        {"\xff\xc3(é", "\\xFF\\xC3(é"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(capped_for_log(text), expected) << text;
        EXPECT_EQ(one_line(text), expected) << text;
    }
    // An escape is never cut in two: the cut falls before it.
    EXPECT_EQ(capped_for_log("ab\ncd", 3), "ab\u2026 (5 octets)");
}

TEST(CappedForLog, AForgedLongErrorGivesOneBoundedLine)
{
    const std::string forged = std::string(5000, 'e') + "\n[RENOUV] forged line";
    const std::string logged = capped_for_log(forged);
    EXPECT_EQ(logged.find('\n'), std::string::npos);
    EXPECT_EQ(logged, std::string(200, 'e') + "\u2026 (5021 octets)");
}

TEST(CappedRecord, KeepsLineBreaksAsTheMarkGivenAndEscapesEverythingElse)
{
    struct Case {
        std::string text;
        std::size_t max_bytes;
        std::string expected;
    };
    const std::string mark = "\n  | ";
    const std::vector<Case> cases {
        {"one line", 100, "one line"},
        {"trace\n  at f\r\n  at g", 100, "trace\n  |   at f\n  |   at g"},
        // A lone CR, the other controls, the separators and the bidi controls are escaped as on one line.
        {"a\rb\tc\x1b\u2028d\u202Ee", 100, "a\\rb\\tc\\x1B\\u2028d\\u202Ee"},
        {"\xff\xc3(", 100, "\\xFF\\xC3("},
        // The cut falls before a kept line break, an escape or a character that would not fit whole.
        {"ab\ncd", 6, "ab\u2026 (5 octets)"},
        {"ab\ncd", 7, "ab\n  | \u2026 (5 octets)"},
        {"ab\tc", 3, "ab\u2026 (4 octets)"},
        {"a€b", 3, "a\u2026 (5 octets)"},
    };
    for (const auto& [text, max_bytes, expected] : cases) {
        EXPECT_EQ(capped_record(text, max_bytes, mark), expected) << text << " / " << max_bytes;
    }
}

TEST(Elided, ALabelGetsOneLineOfAtMostItsBytesAndAnEllipsis)
{
    EXPECT_EQ(elided("court", 10), "court");
    EXPECT_EQ(elided("deux\nlignes", 20), "deux\\nlignes");
    EXPECT_EQ(elided("ééé", 5), "éé\u2026");
}

TEST(OneLineNote, LineFeedsBecomeBlanksOtherControlsAreEscapedAndTheCutCountsCharacters)
{
    const std::string e_acute = "\u00e9";
    std::string two_hundred_fifty;
    std::string two_hundred;
    for (int i = 0; i < 250; ++i) {
        two_hundred_fifty += e_acute;
        two_hundred += i < 200 ? e_acute : "";
    }
    const struct {
        std::string text;
        std::string note;
    } cases[] = {
        {"Bad request\n{\"detail\": \"x\"}\n", "Bad request {\"detail\": \"x\"} "},
        {"a\r\nb\tc", "a\\r b\\tc"},
        {"\x1b[31mrouge\u202Eevil\u2028", "\\x1B[31mrouge\\u202Eevil\\u2028"},
        {"ok\xFF", "ok\\xFF"},
        {two_hundred_fifty, two_hundred},
        {std::string(199, 'a') + "\x01", std::string(199, 'a')},
        {std::string(196, 'a') + "\x01" + "b", std::string(196, 'a') + "\\x01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one_line_note(c.text, 200), c.note) << c.text.substr(0, 40);
    }
}

TEST(Utf8Prefix, LeavesOutASplitCharacterWholeButNeverStepsBackOverStrayBytes)
{
    struct Case {
        std::string text;
        std::size_t max_bytes;
        std::string expected;
    };
    const std::string stray(40, '\x84');
    for (const Case& c : {
             Case {"abc", 5, "abc"},
             Case {"ab\xC3\xA9", 3, "ab"},                 // é split: left out whole
             Case {"a\xF0\x9F\x98\x80z", 4, "a"},          // a four-byte character split at its last byte
             Case {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
             Case {"@" + stray, 10, "@" + stray.substr(0, 9)}, // stray continuation bytes each stand alone
             Case {stray, 4, stray.substr(0, 4)},
         }) {
        EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.expected) << c.max_bytes;
    }
}

} // namespace text_cap_test
} // namespace velmora::core
