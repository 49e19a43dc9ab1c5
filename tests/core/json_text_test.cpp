/*
 * Pins the exact text that dump_json and dump_json_compact write for a JSON value under different
 * JsonTextOptions, comparing whole strings. The layout tests share document_, parsed as
 * ordered_json so that its key order survives and any reordering shows; the others build small
 * values around a single rule. Options come from presets or from designated initializers that
 * change a few defaults. The fixture is constant, so the tests do not depend on their order.
 */
#include "core/json_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velmora::core {
namespace json_text_test {

using nlohmann::json;
using nlohmann::ordered_json;

// Expected texts below come from Python 3's json.dumps with the matching arguments.

class JsonTextTest : public ::testing::Test {
protected:
    // Keys deliberately out of alphabetical order, nested empties, a float with a whole value, accents and an
    // emoji.
    const ordered_json document_ = ordered_json::parse(
        R"({"z": 1, "a": [1, 2.0, {"k": null}], "e": [], "o": {}, "t": "café 😀", "n": {"x": [[]]}})");
};

TEST_F(JsonTextTest, DefaultFormKeepsKeyOrderWithPythonSeparatorsAndAsciiEscapes)
{
    EXPECT_EQ(dump_json(document_),
              R"({"z": 1, "a": [1, 2.0, {"k": null}], "e": [], "o": {}, "t": "caf\u00e9 \ud83d\ude00", "n": {"x": [[]]}})");
    // Ties the preset to the default argument, so that neither can change without the other.
    EXPECT_EQ(dump_json(document_, python_default()), dump_json(document_));
}

TEST_F(JsonTextTest, CompactFormAndUnescapedUnicode)
{
    const std::string expected = R"({"z":1,"a":[1,2.0,{"k":null}],"e":[],"o":{},"t":"café 😀","n":{"x":[[]]}})";
    JsonTextOptions options = compact_text();
    options.ensure_ascii = false;
    EXPECT_EQ(dump_json(document_, options), expected);
    // Unlike the options above, this shortcut keeps the ASCII escapes; the emoji, beyond U+FFFF,
    // takes a surrogate pair.
    EXPECT_EQ(dump_json_compact(document_),
              R"({"z":1,"a":[1,2.0,{"k":null}],"e":[],"o":{},"t":"caf\u00e9 \ud83d\ude00","n":{"x":[[]]}})");
}

TEST_F(JsonTextTest, IndentedFormDropsTheTrailingBlankAndKeepsEmptiesOnOneLine)
{
    EXPECT_EQ(dump_json(document_, {.indent = 2}),
              "{\n"
              "  \"z\": 1,\n"
              "  \"a\": [\n"
              "    1,\n"
              "    2.0,\n"
              "    {\n"
              "      \"k\": null\n"
              "    }\n"
              "  ],\n"
              "  \"e\": [],\n"
              "  \"o\": {},\n"
              "  \"t\": \"caf\\u00e9 \\ud83d\\ude00\",\n"
              "  \"n\": {\n"
              "    \"x\": [\n"
              "      []\n"
              "    ]\n"
              "  }\n"
              "}");
    // An indent of 0 still breaks lines, only without leading spaces, so it must not be treated
    // like an unset indent.
    EXPECT_EQ(dump_json(ordered_json::parse(R"({"a": [1]})"), {.indent = 0}), "{\n\"a\": [\n1\n]\n}");
    // A negative indent acts as 0 and does not turn line breaks off.
    EXPECT_EQ(dump_json(ordered_json::parse(R"({"a": [1]})"), {.indent = -1}), "{\n\"a\": [\n1\n]\n}");
    EXPECT_EQ(dump_json(ordered_json::array(), {.indent = 2}), "[]");
    EXPECT_EQ(dump_json(ordered_json::object(), {.indent = 2}), "{}");
    EXPECT_EQ(dump_json(ordered_json(5), {.indent = 2}), "5");
}

TEST_F(JsonTextTest, CustomSeparatorsAreKeptWithAnIndent)
{
    // Separators given explicitly are written whole even before a line break, so the blank after
    // the semicolon stays at the end of the line.
    const JsonTextOptions options{.indent = 1, .item_separator = " ; ", .key_separator = " = "};
    EXPECT_EQ(dump_json(ordered_json::parse("[1, [2, 3]]"), options), "[\n 1 ; \n [\n  2 ; \n  3\n ]\n]");
    EXPECT_EQ(dump_json(ordered_json::parse(R"({"k": 1})"), options), "{\n \"k\" = 1\n}");
}

TEST_F(JsonTextTest, FileTextPresetWritesIndentedUtf8)
{
    EXPECT_EQ(dump_json(ordered_json::parse(R"({"nom": "Pâte", "n": []})"), file_text(4, false)),
              "{\n    \"nom\": \"Pâte\",\n    \"n\": []\n}");
}

TEST_F(JsonTextTest, SortedKeysFollowCodePointOrderAtEveryLevel)
{
    JsonTextOptions options;
    options.sort_keys = true;
    options.ensure_ascii = false;
    EXPECT_EQ(dump_json(document_, options),
              R"({"a": [1, 2.0, {"k": null}], "e": [], "n": {"x": [[]]}, "o": {}, "t": "café 😀", "z": 1})");
    // Order follows the raw keys: z (U+007A), ä (U+00E4), é (U+00E9). Sorting the escaped forms
    // would put z last, since a backslash is U+005C.
    EXPECT_EQ(dump_json(ordered_json::parse(R"({"émoji": "😀", "ä": 1, "z": 2})"), {.sort_keys = true}),
              R"({"z": 2, "\u00e4": 1, "\u00e9moji": "\ud83d\ude00"})");
    // No nested object in document_ has two keys, so sorting below the top level is proved here,
    // by c before d.
    EXPECT_EQ(dump_json(ordered_json::parse(R"({"b": 1, "a": {"d": [], "c": 2}})"), {.indent = 4, .sort_keys = true}),
              "{\n    \"a\": {\n        \"c\": 2,\n        \"d\": []\n    },\n    \"b\": 1\n}");
}

TEST_F(JsonTextTest, StringEscapesWithAndWithoutEnsureAscii)
{
    const ordered_json text = "q\"b\\/\n\r\t\b\f\x01\x1f\x7f é\u2028";
    EXPECT_EQ(dump_json(text), R"("q\"b\\/\n\r\t\b\f\u0001\u001f\u007f \u00e9\u2028")");
    // Without ensure_ascii, DEL, é and U+2028 pass through as they are, while quotes, backslashes
    // and controls below U+0020 are still escaped.
    EXPECT_EQ(dump_json(text, {.ensure_ascii = false}), "\"q\\\"b\\\\/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f é\u2028\"");
    // Pure ASCII texts take a separate path: DEL is escaped only when ensure_ascii is set.
    EXPECT_EQ(dump_json(ordered_json("a\x7f")), R"("a\u007f")");
    EXPECT_EQ(dump_json(ordered_json("a\x7f"), {.ensure_ascii = false}), "\"a\x7f\"");
    // Bytes that are not UTF-8 never leak into the text.
    EXPECT_EQ(dump_json(ordered_json("a\xff")), R"("a\ufffd")");
    // nlohmann's own dump() throws on such a byte by default; here U+FFFD takes its place.
    EXPECT_EQ(dump_json(ordered_json("a\xff"), {.ensure_ascii = false}), "\"a\uFFFD\"");
    // A text that begins with U+FEFF keeps it, as a key and as a value: it is no byte-order mark here.
    const ordered_json bom_first = {{"\uFEFFkey", "\uFEFFvalue"}};
    EXPECT_EQ(dump_json(bom_first), R"({"\ufeffkey": "\ufeffvalue"})");
    EXPECT_EQ(dump_json(bom_first, {.ensure_ascii = false}), "{\"\uFEFFkey\": \"\uFEFFvalue\"}");
    EXPECT_EQ(ordered_json::parse(dump_json(bom_first)), bom_first);
}

TEST_F(JsonTextTest, NumbersUsePythonForms)
{
    ordered_json numbers = ordered_json::array();
    for (const double x : {1.0, 0.1, 1e16, 1e-05, -0.0, 123456789012345.6}) {
        numbers.push_back(x);
    }
    // JSON has no form for these three values: nlohmann's parser rejects the words expected below,
    // so this array cannot be read back with it.
    numbers.push_back(std::nan(""));
    numbers.push_back(std::numeric_limits<double>::infinity());
    numbers.push_back(-std::numeric_limits<double>::infinity());
    // Must be written from the unsigned integer: going through a double would round it up to
    // 18446744073709551616.
    numbers.push_back(std::numeric_limits<std::uint64_t>::max());
    numbers.push_back(std::numeric_limits<std::int64_t>::min());
    numbers.push_back(true);
    numbers.push_back(false);
    numbers.push_back(nullptr);
    EXPECT_EQ(dump_json(numbers), "[1.0, 0.1, 1e+16, 1e-05, -0.0, 123456789012345.6, NaN, Infinity, -Infinity, "
                                  "18446744073709551615, -9223372036854775808, true, false, null]");
}

TEST_F(JsonTextTest, PlainJsonFlavourIsWrittenInItsOwnKeyOrder)
{
    // Plain json sorts its keys when it stores them, so a comes first even though sort_keys is not
    // set.
    const json plain = json::parse(R"({"b": [1.5], "a": "x"})");
    EXPECT_EQ(dump_json(plain), R"({"a": "x", "b": [1.5]})");
    EXPECT_EQ(dump_json_compact(plain), R"({"a":"x","b":[1.5]})");
}

} // namespace
} // namespace velmora::core
