// Reading and writing the journal file: what a damaged file gives, what a readable one keeps, and the exact
// text written.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counter/substitution/substitution_journal_file.h"

namespace velmora::counter {
namespace substitution_journal_file_test {

using nlohmann::ordered_json;

TEST(SubstitutionJournalFile, WritesOneLineOfRawUtf8AndReadsItBack)
{
    SubstitutionJournalContents contents;
    contents.pending.push_back(ordered_json::parse(R"({"uid": "a", "molecule": "paracétamol", "candidates": []})"));
    contents.dropped = 3;
    contents.last_flush = 1800000000.25;

    const std::string text = substitution_journal_text(contents);
    EXPECT_EQ(text, R"({"pending": [{"uid": "a", "molecule": "paracétamol", "candidates": []}], "dropped": 3, )"
                    R"("last_flush": 1800000000.25})");

    const SubstitutionJournalReading back = read_substitution_journal(text, 5000);
    ASSERT_FALSE(back.error);
    EXPECT_EQ(back.contents.pending, contents.pending);
    EXPECT_EQ(back.contents.dropped, 3);
    EXPECT_EQ(back.contents.last_flush, 1800000000.25);
    EXPECT_EQ(substitution_journal_text({}), R"({"pending": [], "dropped": 0, "last_flush": 0.0})");
}

TEST(SubstitutionJournalFile, DamagedFilesAreUnreadableAndGiveNothing)
{
    const std::string good = R"({"pending": [{"uid": "a"}], "dropped": 1, "last_flush": 5})";
    const std::vector<std::string> damaged = {
        "\xEF\xBB\xBF" + good,
        R"({"pending": [{"uid": "a"}], )",
        "{\"pending\": [{\"uid\": \"\xC3\x28\"}]}",
        R"([{"uid": "a"}])",
        R"("text")",
        R"({"pending": 4})",
        R"({"pending": true})",
        R"({"pending": [{"uid": ["a"]}]})",
        R"({"pending": [{"uid": {"a": 1}}]})",
        R"({"pending": [], "dropped": "beaucoup"})",
        R"({"pending": [], "dropped": [1]})",
        R"({"pending": [], "last_flush": "hier"})",
        R"({"pending": [], "last_flush": {"t": 1}})",
    };
    for (const auto& text : damaged) {
        const SubstitutionJournalReading reading = read_substitution_journal(text, 5000);
        EXPECT_TRUE(reading.error) << text;
        EXPECT_TRUE(reading.contents.pending.empty()) << text;
        EXPECT_EQ(reading.contents.dropped, 0) << text;
        EXPECT_EQ(reading.contents.last_flush, 0.0) << text;
    }
    EXPECT_FALSE(read_substitution_journal(good, 5000).error);
}

TEST(SubstitutionJournalFile, EmptyValuesAndForeignElementsHoldNoEvent)
{
    for (const char* text : {"null", "false", "0", "\"\"", "[]", "{}", R"({"pending": "abc"})",
                             R"({"pending": {"uid": "a"}})",
                             R"({"pending": null, "dropped": null, "last_flush": ""})"}) {
        const SubstitutionJournalReading reading = read_substitution_journal(text, 5000);
        EXPECT_FALSE(reading.error) << text;
        EXPECT_TRUE(reading.contents.pending.empty()) << text;
    }
    const SubstitutionJournalReading mixed = read_substitution_journal(
        R"({"pending": ["x", 3, {"uid": ""}, {"uid": null}, {"nouid": 1}, {"uid": "b"}, {"uid": 7}], "dropped": "2",)"
        R"( "last_flush": "12.5"})",
        5000);
    ASSERT_FALSE(mixed.error);
    ASSERT_EQ(mixed.contents.pending.size(), 2U);
    EXPECT_EQ(mixed.contents.pending[0].at("uid"), "b");
    EXPECT_EQ(mixed.contents.pending[1].at("uid"), 7);
    EXPECT_EQ(mixed.contents.dropped, 2);
    EXPECT_EQ(mixed.contents.last_flush, 12.5);
}

TEST(SubstitutionJournalFile, KeepsTheNewestEventsUpToTheCapWithoutCountingThemDropped)
{
    SubstitutionJournalContents contents;
    for (int i = 0; i < 6000; ++i) {
        contents.pending.push_back(ordered_json{{"uid", "e" + std::to_string(i)}});
    }
    contents.dropped = 4;
    const SubstitutionJournalReading reading = read_substitution_journal(substitution_journal_text(contents), 5000);
    ASSERT_FALSE(reading.error);
    ASSERT_EQ(reading.contents.pending.size(), 5000U);
    EXPECT_EQ(reading.contents.pending.front().at("uid"), "e1000");
    EXPECT_EQ(reading.contents.pending.back().at("uid"), "e5999");
    EXPECT_EQ(reading.contents.dropped, 4);
}

} // namespace substitution_journal_file_test
} // namespace velmora::counter
