// The event journalled for one substitution notice: which trigger fields it keeps and how, its id, and the
// triggers that cannot become an event.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "counter/substitution/substitution_event.h"

namespace velmora::counter {
namespace substitution_event_test {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(SubstitutionEventRecord, KeepsTheTriggerFieldsInTheirOrder)
{
    const json trigger = {
        {"_event_uid", "  0123456789abcdef0123456789abcdef \n"},
        {"_scanned_cip", "34009123456789999999"},
        {"category", "generique"},
        {"category_label", "Générique"},
        {"trigger_type", "contract"},
        {"scanned_brand", "DOLIPRANE"},
        {"molecule", "paracétamol"},
        {"info_text", "Accord commercial"},
        {"render", "amber"},
        {"dedup_key", "k"},
        {"candidates",
         json::array({{{"brand", "A"}, {"laboratoire", "LAB A"}, {"cip13", "3400900000001"}, {"preferred", true},
                       {"in_stock", false}, {"action", "propose"}, {"seller_text", "x"}}})},
    };
    const ordered_json event = make_substitution_event(trigger, SUBSTITUTION_RENDER_CASCADE, "2025-03-14T09:26:53", 42);

    EXPECT_EQ(core::dump_json(event, {.ensure_ascii = false}),
              R"({"uid": "0123456789abcdef0123456789abcdef", "ts": "2025-03-14T09:26:53", "render": "cascade", )"
              R"("category": "generique", "category_label": "Générique", "trigger_type": "contract", )"
              R"("cip": "3400912345678", "brand": "DOLIPRANE", "molecule": "paracétamol", )"
              R"("info_text": "Accord commercial", "candidates": [{"brand": "A", "laboratoire": "LAB A", )"
              R"("cip13": "3400900000001", "preferred": true, "in_stock": false}], "operator_code": 42})");
}

TEST(SubstitutionEventRecord, UnsetFieldsGiveEmptyTextsAndNoOperatorGivesNull)
{
    const json trigger = {{"category", nullptr}, {"category_label", ""}, {"molecule", 0},
                          {"info_text", false}, {"_scanned_cip", 3400912345678LL}};
    const ordered_json event = make_substitution_event(trigger, SUBSTITUTION_RENDER_VIOLET, "t", std::nullopt);

    for (const char* key : {"category", "category_label", "trigger_type", "brand", "molecule", "info_text"}) {
        EXPECT_EQ(event.at(key), "") << key;
    }
    EXPECT_EQ(event.at("cip"), "3400912345678");
    EXPECT_EQ(event.at("candidates"), ordered_json::array());
    EXPECT_TRUE(event.at("operator_code").is_null());
    EXPECT_EQ(make_substitution_event(json::object(), "amber", "t", std::nullopt).at("cip"), "");
}

TEST(SubstitutionEventRecord, MissingOrBlankIdGetsAFreshOneEachTime)
{
    const std::regex hex32("[0-9a-f]{32}");
    std::vector<std::string> uids;
    for (const json& trigger : {json::object(), json{{"_event_uid", "   "}}, json{{"_event_uid", nullptr}},
                                json{{"_event_uid", ""}}}) {
        uids.push_back(make_substitution_event(trigger, "violet", "t", std::nullopt).at("uid").get<std::string>());
        EXPECT_TRUE(std::regex_match(uids.back(), hex32)) << uids.back();
    }
    for (std::size_t i = 1; i < uids.size(); ++i) {
        EXPECT_NE(uids[i], uids[i - 1]);
    }
}

TEST(SubstitutionEventCandidates, FirstFourElementsObjectsOnlyKnownFieldsNonNull)
{
    const json candidates = json::array({
        {{"brand", "A"}, {"in_stock", nullptr}, {"action", "order_reminder"}, {"laboratoire_court", "a"}},
        "not an object",
        {{"cip13", "3400900000003"}, {"preferred", nullptr}},
        {{"brand", "D"}, {"in_stock", true}},
        {{"brand", "E"}},
        {{"brand", "F"}},
    });
    EXPECT_EQ(journalled_candidates(candidates),
              ordered_json::parse(R"([{"brand": "A"}, {"cip13": "3400900000003"}, {"brand": "D", "in_stock": true}])"));

    const ordered_json none = ordered_json::array();
    for (const json& value : {json(), json::array(), json::object(), json(""), json("abc"), json(false), json(0)}) {
        EXPECT_EQ(journalled_candidates(value), none) << value;
    }
    for (const json& value : {json(3), json(true), json{{"brand", "A"}}}) {
        EXPECT_THROW(journalled_candidates(value), SubstitutionEventError) << value;
    }
}

TEST(SubstitutionEventRecord, ATriggerThatIsNotAnObjectIsRefused)
{
    for (const json& trigger : {json(), json("x"), json::array({1}), json(7)}) {
        EXPECT_THROW(make_substitution_event(trigger, "violet", "t", 1), SubstitutionEventError) << trigger;
    }
    EXPECT_THROW(make_substitution_event({{"candidates", {{"a", 1}}}}, "violet", "t", 1), SubstitutionEventError);
}

} // namespace substitution_event_test
} // namespace velmora::counter
