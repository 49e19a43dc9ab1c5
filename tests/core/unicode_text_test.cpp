// UTF-8 texts through QString: Python's white space, Qt's, and the trims over each.

#include "core/unicode_text.h"

#include <string>
#include <string_view>

#include <QString>

#include <gtest/gtest.h>

namespace velmora::core {
namespace unicode_text_test {

TEST(UnicodeTrim, PythonTrimRemovesTheSeparatorsThatQtKeeps)
{
    const struct {
        std::string_view input;
        std::string python;
        std::string qt;
    } cases[] = {
        {"  a b \t\r\n", "a b", "a b"},
        {"\x1c\t 12/03/1985\u00A0\u2003\x1f", "12/03/1985", "\x1c\t 12/03/1985\u00A0\u2003\x1f"},
        {"\u00a0\t x y \x1f", "x y", "x y \x1f"},
        {"\x1d\x1e", "", "\x1d\x1e"},
        {"\u3000\u2028\u0085z\u202f\u205f", "z", "z"},
        {"\u200Bx", "\u200Bx", "\u200Bx"}, // a zero-width space is no white space
        {"\v\f", "", ""},
        {"", "", ""},
        {" \xff ", "\uFFFD", "\uFFFD"}, // an invalid byte reads as U+FFFD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(python_trimmed_utf8(c.input), c.python);
        EXPECT_EQ(python_trimmed(qstring(c.input)).toStdString(), c.python);
        EXPECT_EQ(qt_trimmed_utf8(c.input), c.qt);
    }
}

TEST(UnicodeTrim, PythonSpaceIsExactlyWhatPythonsIsspaceAccepts)
{
    // str.isspace() over the Basic Multilingual Plane, as Python lists it.
    const auto python_isspace = [](char16_t u) {
        return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0 || u == 0x1680
            || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F
            || u == 0x3000;
    };
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto unit = static_cast<char16_t>(u);
        ASSERT_EQ(is_python_space(QChar(unit)), python_isspace(unit)) << std::hex << static_cast<unsigned>(u);
    }
}

TEST(UnicodeText, Utf8ConvertsWithItsLengthSoEmbeddedNulsStay)
{
    const std::string text("a\0\u00e9", 4);
    const QString converted = qstring(text);
    EXPECT_EQ(converted.size(), 3);
    EXPECT_EQ(converted.at(2), QChar(0xE9));
}

TEST(PrintableText, KeepsLineFeedsMakesTabsBlanksAndDropsEveryOtherControlAndBidiCharacter)
{
    const struct {
        std::string input;
        std::string printed;
    } cases[] = {
        {std::string("Dr\0 Martin", 10), "Dr Martin"},
        {"ab\u202Ecba\u202C", "abcba"},
        {"\u2066x\u2069 \u200Fy\u200E \u061Cz \u202Aw\u202B", "x y z w"},
        {"ligne 1\r\nligne 2\tfin\x1B[31m\x7F", "ligne 1\nligne 2 fin[31m"},
        {"\u0085\u009F\u00A0é\u2028", "\u00A0é\u2028"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_text_utf8(c.input), c.printed) << c.input;
    }
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto unit = static_cast<char16_t>(u);
        const bool dropped
            = (u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7F && u <= 0x9F) || is_bidi_control(QChar(unit));
        ASSERT_EQ(printable_text(QString(QChar(unit))).isEmpty(), dropped) << std::hex << static_cast<unsigned>(u);
    }
}

} // namespace unicode_text_test
} // namespace velmora::core
