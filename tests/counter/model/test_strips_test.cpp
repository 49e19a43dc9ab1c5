// The test-strip ceiling: the identity key, the units of a scanned code, the verdict against the served
// headroom, arming and firing the counter on a manual clock, and the cool-down of the already-exceeded finding.

#include "counter/model/test_strips.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace test_strips_test {

using nlohmann::json;
using velmora::testing::LogCapture;

constexpr double DAY = 86400.0;

TEST(StripsIdentityKey, UnsaltedDigestOfTheTrimmedUpperCasedNames)
{
    EXPECT_EQ(strips_identity_key("DUPONT", "JEAN"), "f5d739e2318332fc");
    EXPECT_EQ(strips_identity_key("  dupont ", "Jean\t"), "f5d739e2318332fc");
    EXPECT_EQ(strips_identity_key("Straße", " élodie"), "6473c834287cc340");
    EXPECT_EQ(strips_identity_key("", ""), "cbe5cfdf7c2118a9");
}

TEST(StripsUnitsForCode, DirectCodeThenDerivedCip7)
{
    const json boxes = {{"3400912345678", 50}, {"1234567", "100"}, {"7654321", 0}, {"5555555", -5},
                        {"4444444", "lots"},   {"2222222", 25.9},  {"42", 10}};
    struct Case {
        json code;
        std::optional<long long> units;
    };
    const Case cases[] = {
        {"3400912345678", 50},
        {" 3400912345678 ", 50},
        // Derived lookup: the 6th to 12th digits without their leading zeros.
        {"3400012345678", 100},
        {"3400000000429", 10},
        {"3410012345678", std::nullopt},
        {"340001234567", std::nullopt},
        {"3400076543210", std::nullopt},
        {"3400055555550", std::nullopt},
        {"3400044444440", std::nullopt},
        {"3400022222220", 25},
        {42, 10},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.dump());
        EXPECT_EQ(strips_units_for_code(boxes, c.code), c.units);
    }
    EXPECT_EQ(strips_units_for_code(json::array(), "42"), std::nullopt);
}

TEST(StripsScanVerdict, OnlyTheBoxThatGoesBeyondTheHeadroomSpeaks)
{
    constexpr long long MAX = std::numeric_limits<long long>::max();
    const json counter = {{"boxes", {{"BOX50", 50}, {"BOX51", 51}}},
                          {"headroom", 200},
                          {"consumed", 1000},
                          {"cap", 1200},
                          {"template", "{scanned} u. ({boxes} boîtes) : {total}/plafond, {total} au total"}};
    struct Case {
        const char* label;
        json counter;
        json code;
        json qty;
        std::optional<StripsVerdict> verdict;
    };
    const Case cases[] = {
        {"exactly the headroom", counter, "BOX50", 4, std::nullopt},
        {"beyond", counter, "BOX51", 4,
         StripsVerdict{.scanned_units = 204, .boxes = 4, .total = 1204, .cap = 1200,
                       .rationale = "204 u. (4 boîtes) : 1204/plafond, 1204 au total"}},
        {"a return", counter, "BOX51", -1, std::nullopt},
        {"quantity not a number counts as 1", {{"boxes", {{"B", 50}}}, {"headroom", 0}}, "B", "many",
         StripsVerdict{.scanned_units = 50, .boxes = 1, .total = 50, .cap = nullptr, .rationale = ""}},
        {"headroom not an integer", {{"boxes", {{"B", 50}}}, {"headroom", "0"}}, "B", 1, std::nullopt},
        {"headroom real", {{"boxes", {{"B", 50}}}, {"headroom", 0.0}}, "B", 1, std::nullopt},
        {"unknown code", counter, "OTHER", 1, std::nullopt},
        {"no boxes", {{"headroom", 0}}, "B", 1, std::nullopt},
        {"counter not an object", json::array(), "B", 1, std::nullopt},
        // Products past 64 bits go beyond any headroom: the numbers stop at the largest one.
        {"units times quantity past 64 bits",
         {{"boxes", {{"B", 4611686018427387904LL}}}, {"headroom", 100}, {"consumed", 5}}, "B", 4,
         StripsVerdict{.scanned_units = MAX, .boxes = 4, .total = MAX, .cap = nullptr, .rationale = ""}},
        {"quantity text past 64 bits once multiplied",
         {{"boxes", {{"B", 2}}}, {"headroom", 100}, {"template", "{scanned}/{boxes}"}}, "B", "9223372036854775807",
         StripsVerdict{.scanned_units = MAX, .boxes = MAX, .total = MAX, .cap = nullptr,
                       .rationale = "9223372036854775807/9223372036854775807"}},
        {"consumed at the largest number", {{"boxes", {{"B", 1}}}, {"headroom", 0}, {"consumed", MAX}}, "B", 1,
         StripsVerdict{.scanned_units = 1, .boxes = 1, .total = MAX, .cap = nullptr, .rationale = ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(strips_scan_verdict(c.counter, c.code, c.qty), c.verdict);
    }
    json tight = counter;
    tight["headroom"] = 0;
    const std::optional<StripsVerdict> one_box = strips_scan_verdict(tight, "BOX51");
    ASSERT_TRUE(one_box);
    EXPECT_EQ(json(*one_box),
              json::parse(R"({"scanned_units": 51, "boxes": 1, "total": 1051, "cap": 1200,
                              "rationale": "51 u. (1 boîtes) : 1051/plafond, 1051 au total"})"));
}

class TestStripsTest : public ::testing::Test {
protected:
    core::ManualClock clock;
    TestStrips strips{clock};

    static json pending(const json& boxes, long long headroom)
    {
        return {{"category", "STRIPS_PENDING"}, {"strips_counter", {{"boxes", boxes}, {"headroom", headroom}}}};
    }
};

TEST_F(TestStripsTest, ArmingTakesTheFirstItemWithBoxesAndReplacesTheRecord)
{
    const json armed = pending({{"B", 50}}, 0);
    strips.note_pending_strips("Dupont", "Jean", {json("text"), json{{"strips_counter", "x"}},
                                                  pending(json::object(), 0), armed, pending({{"C", 1}}, 0)});
    std::optional<PendingStrips> record = strips.pending_strips();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->item, armed);
    EXPECT_EQ(record->counter, armed["strips_counter"]);
    EXPECT_EQ(record->key, strips_identity_key("DUPONT", "JEAN"));
    EXPECT_EQ(record->ts, clock.monotonic());
    EXPECT_FALSE(record->fired);

    strips.note_pending_strips("Dupont", "Jean", {});
    EXPECT_FALSE(strips.pending_strips()) << "a reply without pending strips disarms";

    strips.note_pending_strips("Dupont", "Jean", {armed});
    strips.reset_pending_strips();
    EXPECT_FALSE(strips.pending_strips());
}

TEST_F(TestStripsTest, AScanFiresOnceWhileTheRecordIsFresh)
{
    const json item = pending({{"B", 50}}, 60);
    strips.note_pending_strips("Dupont", "Jean", {item});
    EXPECT_FALSE(strips.fire_for_scan("B", 1, 120.0)) << "within the headroom";
    EXPECT_FALSE(strips.pending_strips()->fired);

    const std::optional<StripsFiring> firing = strips.fire_for_scan("B", 2, 120.0);
    ASSERT_TRUE(firing);
    EXPECT_EQ(firing->item, item);
    EXPECT_EQ(firing->verdict.scanned_units, 100);
    EXPECT_TRUE(strips.pending_strips()->fired);
    EXPECT_FALSE(strips.fire_for_scan("B", 2, 120.0)) << "a second box of the same basket says nothing";

    strips.note_pending_strips("Dupont", "Jean", {item});
    clock.advance(120.5);
    EXPECT_FALSE(strips.fire_for_scan("B", 2, 120.0)) << "armed too long ago";
}

TEST_F(TestStripsTest, FindingCoolDownPerPerson)
{
    const json finding = {{"category", "STRIPS_EXCEEDED"}, {"label", "Plafond dépassé"}};
    const json other = {{"category", "vaccin"}};
    const std::vector<json> reply = {other, finding, nullptr};
    LogCapture log(APP_LOGGER_NAME);

    EXPECT_EQ(strips.filtrer_constat_bandelettes(reply, "Dupont", "Jean"), reply);
    clock.advance(600);
    EXPECT_EQ(strips.filtrer_constat_bandelettes(reply, "DUPONT ", "jean"), (std::vector<json>{other, nullptr}));
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[STRIPS] constat déjà montré à ce patient — non réaffiché"});
    EXPECT_EQ(strips.filtrer_constat_bandelettes(reply, "Martin", "Paul"), reply) << "another person";

    clock.advance(30 * DAY - 600);
    EXPECT_EQ(strips.filtrer_constat_bandelettes(reply, "Dupont", "Jean"), reply) << "30 days later to the second";
    clock.advance(1);
    EXPECT_EQ(strips.filtrer_constat_bandelettes(reply, "Dupont", "Jean").size(), 2U) << "recorded anew";

    EXPECT_EQ(strips.filtrer_constat_bandelettes({finding, finding}, "Durand", "Léa"), (std::vector<json>{finding}))
        << "a second finding in the same reply is already shown";
}

TEST_F(TestStripsTest, CoolDownFromTheCounterAndItsAbsence)
{
    const auto finding = [](const json& cooldown) {
        return json{{"category", "STRIPS_EXCEEDED"}, {"strips_counter", {{"cooldown_days", cooldown}}}};
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strips.filtrer_constat_bandelettes({finding(0)}, "Dupont", "Jean").size(), 1U);
        EXPECT_EQ(strips.filtrer_constat_bandelettes({finding("abc")}, "Dupont", "Jean").size(), 1U);
    }
    EXPECT_TRUE(strips.strips_constat_a_afficher(strips_identity_key("Dupont", "Jean"), 30))
        << "a disabled guard recorded nothing";

    EXPECT_EQ(strips.filtrer_constat_bandelettes({finding("2")}, "Martin", "Paul").size(), 1U);
    clock.advance(2 * DAY - 1);
    EXPECT_EQ(strips.filtrer_constat_bandelettes({finding("2")}, "Martin", "Paul").size(), 0U);
    clock.advance(1);
    EXPECT_EQ(strips.filtrer_constat_bandelettes({finding(2)}, "Martin", "Paul").size(), 1U);
}

TEST_F(TestStripsTest, TheCoolDownCountsTheWallClockForwardOnly)
{
    // A finding shown at t is asked again at t + offset, the wall clock having been moved there.
    struct Case {
        double offset;
        bool shown;
    };
    const Case cases[] = {
        {30 * DAY - 1, false},
        {30 * DAY, true},
        {-1, false}, // a clock set back waits for the cool-down to pass again
        {-30 * DAY, false},
        {-60 * DAY, false},
    };
    const double t = clock.wall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TestStrips fresh{clock};
        clock.set_wall(t);
        ASSERT_TRUE(fresh.strips_constat_a_afficher("person", 30));
        clock.set_wall(t + c.offset);
        EXPECT_EQ(fresh.strips_constat_a_afficher("person", 30), c.shown);
    }
}

TEST_F(TestStripsTest, TheMemoryIsEmptiedWhenFull)
{
    const double now = clock.wall();
    for (std::size_t i = 0; i < STRIPS_CONSTAT_MAX_KEYS; ++i) {
        ASSERT_TRUE(strips.strips_constat_a_afficher("person" + std::to_string(i), 30, now));
    }
    EXPECT_FALSE(strips.strips_constat_a_afficher("person0", 30, now + 1));
    EXPECT_TRUE(strips.strips_constat_a_afficher("person500", 30, now + 2));
    EXPECT_TRUE(strips.strips_constat_a_afficher("person0", 30, now + 3)) << "earlier persons were forgotten";
    EXPECT_FALSE(strips.strips_constat_a_afficher("person500", 30, now + 4));
}

} // namespace
} // namespace velmora::counter
