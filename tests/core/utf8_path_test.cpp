#include "core/utf8_path.h"

#include <string>

#include <gtest/gtest.h>

namespace velmora::core {
namespace utf8_path_test {

// What reaches the program from outside (a name another program wrote, an environment value, a command line) may
// be no well-formed text: each way converts it without throwing, each byte that begins no UTF-8 character, and each
// surrogate without its pair, becoming U+FFFD, so that the text always comes back well-formed.
TEST(Utf8Path, WhatIsNoTextBecomesTheReplacementCharacterEachWay)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"well-formed", "Pharmacie \xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80", "Pharmacie \xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80",
         u"Pharmacie \u00C9t\u00E9 \U0001F600"},
        {"Latin-1 bytes", "Pharmacie \xC9t\xE9", "Pharmacie " + fffd + "t" + fffd, u"Pharmacie \uFFFDt\uFFFD"},
        {"a cut sequence", "a\xE2\x82", "a" + fffd + fffd, u"a\uFFFD\uFFFD"},
        {"an overlong slash", "\xC0\xAF", fffd + fffd, u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd, u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"empty", "", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_of_path(path_from_utf8(c.bytes)), c.text);
        EXPECT_EQ(utf8_of_path(std::filesystem::path(c.bytes)), c.text);
        EXPECT_EQ(utf16_from_utf8(c.bytes), c.utf16);
        EXPECT_EQ(utf8_from_utf16(c.utf16), c.text);
    }

    const std::pair<std::u16string, std::string> units[] = {
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a" + fffd + "b"},
        {std::u16string(u"a") + char16_t(0xDC00), "a" + fffd},
        {std::u16string(1, char16_t(0xDBFF)) + char16_t(0xDFFF), "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [utf16, text] : units) {
        EXPECT_EQ(utf8_from_utf16(utf16), text);
    }
}

} // namespace utf8_path_test
} // namespace velmora::core
