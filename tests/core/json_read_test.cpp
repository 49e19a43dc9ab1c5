#include "core/json_read.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/values.h"
#include "support/small_stack.h"

namespace velmora::core {
namespace json_read_test {

using nlohmann::json;
using nlohmann::ordered_json;

// `depth` arrays, one inside the other, around `inner`.
std::string nested_arrays(std::size_t depth, const std::string& inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// `depth` arrays one inside the other, built in place (no copy, no recursion).
json nested_value(std::size_t depth)
{
    json root = json::array();
    json* innermost = &root;
    for (std::size_t level = 1; level < depth; ++level) {
        innermost->push_back(json::array());
        innermost = &innermost->back();
    }
    return root;
}

TEST(JsonNesting, DeepestLevelIsAcceptedAndTheNextRefusedWhereItOpens)
{
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::size_t> overflow;
    };
    const std::size_t max = MAX_JSON_DEPTH;
    const std::vector<Case> cases = {
        {"flat", R"({"a": 1, "b": [1, 2]})", std::nullopt},
        {"at the bound", nested_arrays(max), std::nullopt},
        {"one past the bound", nested_arrays(max + 1), max},
        {"objects and arrays mixed", std::string(max / 2, '[') + std::string(max / 2 + 1, '{'), max},
        {"siblings do not add up", nested_arrays(max) + "," + nested_arrays(max), std::nullopt},
        {"brackets inside a string do not count", "[\"" + std::string(3 * max, '[') + "\"]", std::nullopt},
        {"an escaped quote does not end the string", R"(["\"[[[[", 1])", std::nullopt},
        {"an escaped backslash does", "[\"\\\\\"" + std::string(max, '['), 5 + max - 1},
        {"stray closers make no room", std::string(10, ']') + nested_arrays(max + 1), 10 + max},
    };
    for (const auto& [name, text, overflow] : cases) {
        EXPECT_EQ(nesting_overflow_at(text), overflow) << name;
    }
}

TEST(ParseJson, ReadsUpToTheBoundAndRefusesBeyondWithAReason)
{
    const json deepest = parse_json(nested_arrays(MAX_JSON_DEPTH, "1"));
    ASSERT_FALSE(deepest.is_discarded());
    EXPECT_EQ(deepest.flatten().begin().value(), 1);

    JsonReadError error;
    EXPECT_TRUE(parse_json(nested_arrays(MAX_JSON_DEPTH + 1), &error).is_discarded());
    EXPECT_EQ(json_error_text(error), "nesting deeper than 64 at byte 64");
    EXPECT_TRUE(parse_ordered_json(nested_arrays(MAX_JSON_DEPTH + 1)).is_discarded());

    const ordered_json ordered = parse_ordered_json(R"({"z": 1, "a": 2})");
    EXPECT_EQ(ordered.begin().key(), "z");
}

TEST(ParseJson, AFaultIsToldByKindAndByteWithoutAnyOfTheText)
{
    struct Case {
        std::string text;
        std::string told;
    };
    // An answer cut off in the middle of a birth date, a stray word, an empty body.
    const std::vector<Case> cases = {
        {R"({"nom": "DUPONT", "dob": "1985-0)", "syntax error at byte 33"},
        {R"({"statut": ok})", "syntax error at byte 12"},
        {"", "syntax error at byte 1"},
        {"\"\\uD800\"", "syntax error at byte 8"},
    };
    for (const auto& [text, told] : cases) {
        JsonReadError error;
        EXPECT_TRUE(parse_json(text, &error).is_discarded()) << text;
        EXPECT_EQ(json_error_text(error), told) << text;
    }
    try {
        const json never = json::parse(R"({"dob": "1985-0)");
        FAIL() << "parse should throw, not give " << never.type_name();
    } catch (const json::exception& thrown) {
        EXPECT_EQ(json_error_text(thrown), "syntax error at byte 16");
    }
    try {
        const std::string never = json::parse(R"({"dob": 1985})").at("dob").get<std::string>();
        FAIL() << "get should throw, not give " << never;
    } catch (const json::exception& thrown) {
        EXPECT_EQ(json_error_text(thrown), "type error 302");
    }
}

// A value nested far deeper than anything read from outside, written on a thread with a 1 MB stack: the text
// writers stop at the bound instead of recursing down.
TEST(JsonTextWriters, StopAtTheBoundOnASmallStack)
{
    const std::size_t deep = 200'000;
    const json value = nested_value(deep);
    std::string python;
    std::string dumped;
    velmora::testing::run_on_small_stack([&] {
        python = py_value_text(value);
        dumped = dump_json(value);
    });
    EXPECT_EQ(python, std::string(MAX_JSON_DEPTH, '[') + "[...]" + std::string(MAX_JSON_DEPTH, ']'));
    EXPECT_EQ(dumped, std::string(MAX_JSON_DEPTH, '[') + "null" + std::string(MAX_JSON_DEPTH, ']'));

    // At the bound itself nothing is cut.
    const json deepest = nested_value(MAX_JSON_DEPTH);
    EXPECT_EQ(py_value_text(deepest), nested_arrays(MAX_JSON_DEPTH));
    EXPECT_EQ(dump_json(deepest), nested_arrays(MAX_JSON_DEPTH));

    // Objects the same way.
    ordered_json objects = ordered_json::object();
    ordered_json* innermost = &objects;
    for (std::size_t level = 1; level <= MAX_JSON_DEPTH; ++level) {
        innermost = &((*innermost)["a"] = ordered_json::object());
    }
    std::string expected;
    for (std::size_t level = 0; level < MAX_JSON_DEPTH; ++level) {
        expected += "{'a': ";
    }
    EXPECT_EQ(py_value_text(objects), expected + "{...}" + std::string(MAX_JSON_DEPTH, '}'));
}

// Everything the program does with a value read from outside, done on a thread with a 1 MB stack at the deepest
// nesting the reader accepts: reading it, copying it, comparing the copy, writing it out and letting it go.
TEST(ParseJson, TheDeepestAcceptedValueIsReadCopiedComparedAndWrittenOnASmallStack)
{
    std::string text;
    for (std::size_t level = 0; level < MAX_JSON_DEPTH; ++level) {
        text += level % 2 == 0 ? R"({"a": )" : "[";
    }
    text += "1";
    for (std::size_t level = MAX_JSON_DEPTH; level-- > 0;) {
        text += level % 2 == 0 ? "}" : "]";
    }
    ASSERT_EQ(nesting_overflow_at(text), std::nullopt);
    bool equal = false;
    std::string dumped;
    std::string ordered_dumped;
    std::string python;
    std::string written;
    velmora::testing::run_on_small_stack([&] {
        const json value = parse_json(text);
        const json copy = value; // NOLINT(performance-unnecessary-copy-initialization): the copy is the subject
        equal = !value.is_discarded() && copy == value;
        dumped = copy.dump();
        python = py_value_text(copy);
        written = dump_json(copy);
        const ordered_json ordered = parse_ordered_json(text);
        const ordered_json ordered_copy = ordered;
        ordered_dumped = ordered_copy.dump();
    });
    EXPECT_TRUE(equal);
    std::string compact = text;
    std::erase(compact, ' ');
    EXPECT_EQ(dumped, compact);
    EXPECT_EQ(ordered_dumped, compact);
    EXPECT_TRUE(python.starts_with("{'a': [{'a': ")) << python.substr(0, 40);
    EXPECT_EQ(written.find("..."), std::string::npos);
    EXPECT_EQ(parse_json(written), parse_json(text));
}

} // namespace json_read_test
} // namespace velmora::core
