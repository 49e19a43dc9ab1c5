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

} // namespace text_cap_test
} // namespace velmora::core
