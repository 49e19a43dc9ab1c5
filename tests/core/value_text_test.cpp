// The readings of a loose value as text that labels, log lines and payloads share.

#include "core/values.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velmora::core {
namespace value_text_test {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(LooseValueText, EachReadingGivesTheEmptyTextForItsOwnValues)
{
    const struct {
        std::string_view json_text;
        std::string py_str;
        std::string unless_none;
        std::string if_truthy;
        std::string string_only;
        std::optional<std::string> or_json;
    } cases[] = {
        {"null", "None", "", "", "", std::nullopt},
        {"\"a b\"", "a b", "a b", "a b", "a b", "a b"},
        {"\"\"", "", "", "", "", ""},
        {"0", "0", "0", "", "", "0"},
        {"0.0", "0.0", "0.0", "", "", "0.0"},
        {"false", "False", "False", "", "", "false"},
        {"[]", "[]", "[]", "", "", "[]"},
        {"{}", "{}", "{}", "", "", "{}"},
        {"12", "12", "12", "12", "", "12"},
        {"1.5", "1.5", "1.5", "1.5", "", "1.5"},
        {"true", "True", "True", "True", "", "true"},
        {"[\"x\", null]", "['x', None]", "['x', None]", "['x', None]", "", "[\"x\",null]"},
        {"{\"k\": 1}", "{'k': 1}", "{'k': 1}", "{'k': 1}", "", "{\"k\":1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json_text);
        const json plain = json::parse(c.json_text);
        const ordered_json ordered = ordered_json::parse(c.json_text);
        EXPECT_EQ(py_value_text(plain), c.py_str);
        EXPECT_EQ(py_optional_value_text(plain), c.py_str);
        EXPECT_EQ(py_text_unless_none(plain), c.unless_none);
        EXPECT_EQ(py_text_unless_none(ordered), c.unless_none);
        EXPECT_EQ(py_text_if_truthy(plain), c.if_truthy);
        EXPECT_EQ(py_text_if_truthy(ordered), c.if_truthy);
        EXPECT_EQ(string_or_empty(plain), c.string_only);
        EXPECT_EQ(text_or_json_unless_null(plain), c.or_json);

        // The member forms read the member's value the same way.
        const json holder = {{"v", plain}};
        const ordered_json ordered_holder = {{"v", ordered}};
        EXPECT_EQ(py_text_unless_none(holder, "v"), c.unless_none);
        EXPECT_EQ(py_text_unless_none(ordered_holder, "v"), c.unless_none);
        EXPECT_EQ(py_text_if_truthy(holder, "v"), c.if_truthy);
        EXPECT_EQ(py_text_if_truthy(ordered_holder, "v"), c.if_truthy);
        EXPECT_EQ(string_or_empty(holder, "v"), c.string_only);
    }
}

TEST(LooseValueText, MemberFormsReadAMissingMemberOrANonObjectAsNull)
{
    const json record = {{"present", 7}};
    for (const json& holder : {record, json::array({7}), json("present"), json()}) {
        SCOPED_TRACE(holder.dump());
        EXPECT_EQ(py_text_unless_none(holder, "absent"), "");
        EXPECT_EQ(py_text_if_truthy(holder, "absent"), "");
        EXPECT_EQ(string_or_empty(holder, "absent"), "");
        const ordered_json ordered = holder;
        EXPECT_EQ(py_text_unless_none(ordered, "absent"), "");
        EXPECT_EQ(py_text_if_truthy(ordered, "absent"), "");
    }
    EXPECT_EQ(py_text_unless_none(json::array({7}), "present"), "");
    EXPECT_EQ(py_text_if_truthy(record, "present"), "7");
    EXPECT_EQ(py_optional_value_text(std::nullopt), "None");
}

} // namespace value_text_test
} // namespace velmora::core
