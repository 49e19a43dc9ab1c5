// The prevention check-up memory on a manual clock: the age bands and their edges, the 600 s life of an age,
// which source wins, the already-billed flag, the follow-up rule, the date shown in the follow-up question and
// the reading of served age bands.

#include "counter/model/checkup_gate.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace checkup_gate_test {

using nlohmann::json;

class CheckupGateTest : public ::testing::Test {
protected:
    core::ManualClock clock;
    CheckupSettings settings;
    CheckupGate gate{clock, settings};

    std::optional<long long> gate_for_ocr_age(long long age)
    {
        gate.reset_patient_age();
        gate.note_patient_age(age);
        return gate.bilan_prevention_eligible_age();
    }
};

TEST_F(CheckupGateTest, DefaultBandsIncludeBothEdges)
{
    for (const long long age : {18, 25, 45, 50, 60, 65, 70, 75}) {
        EXPECT_EQ(gate_for_ocr_age(age), age) << age;
    }
    for (const long long age : {17, 26, 44, 51, 59, 66, 69, 76}) {
        EXPECT_EQ(gate_for_ocr_age(age), std::nullopt) << age;
    }
}

TEST_F(CheckupGateTest, ServedBandsReplaceTheDefaults)
{
    const AgeRangesReading reading = read_age_ranges_setting(json::parse("[[30, 30]]"));
    ASSERT_TRUE(reading.ranges);
    settings.set_age_ranges(*reading.ranges);
    EXPECT_EQ(gate_for_ocr_age(29), std::nullopt);
    EXPECT_EQ(gate_for_ocr_age(30), 30);
    EXPECT_EQ(gate_for_ocr_age(31), std::nullopt);
    EXPECT_EQ(gate_for_ocr_age(20), std::nullopt);

    settings.set_age_ranges({});
    EXPECT_EQ(settings.age_ranges(), (AgeRanges{{30, 30}})) << "an empty list never leaves the gate without bands";
}

TEST_F(CheckupGateTest, AnAgeLastsSixHundredSecondsInclusive)
{
    gate.note_patient_age(46);
    clock.advance(PATIENT_AGE_TTL_S);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 46);
    clock.advance(0.001);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), std::nullopt);
}

TEST_F(CheckupGateTest, AServerAgeIsNeverReplacedNorRefreshedByAnOcrAge)
{
    gate.note_patient_age(19);
    gate.note_patient_age(46, AgeSource::Server);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 46);

    clock.advance(400);
    gate.note_patient_age(19);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 46);
    clock.advance(201);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), std::nullopt) << "the OCR reading did not refresh the time";

    gate.note_patient_age(61, AgeSource::Server);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 61) << "a server age replaces a server age";

    gate.reset_patient_age();
    gate.note_patient_age(19);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 19);
    gate.note_patient_age(22);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 22) << "an OCR age replaces an OCR age";
}

TEST_F(CheckupGateTest, AMissingAgeLeavesTheEntryAsItWas)
{
    gate.note_patient_age(46, AgeSource::Server);
    const CheckupMemory before = gate.memory();
    clock.advance(10);
    gate.note_patient_age(std::nullopt, AgeSource::Server);
    gate.note_patient_age(std::nullopt);
    EXPECT_EQ(gate.memory(), before);
}

TEST_F(CheckupGateTest, AlreadyBilledClosesTheGateUntilTheNextPerson)
{
    gate.note_patient_age(46);
    gate.note_bilan_already_billed(true, 30);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), std::nullopt);
    EXPECT_EQ(gate.bilan_prevention_eligibility("https://bilan.example/?k=1"), std::nullopt);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(true), 46);

    gate.note_patient_age(70);
    gate.note_patient_age(17);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(true), std::nullopt) << "outside the bands: never a candidate";

    gate.reset_patient_age();
    EXPECT_EQ(gate.memory(), CheckupMemory{});
    gate.note_patient_age(46);
    EXPECT_EQ(gate.bilan_prevention_eligible_age(), 46);
}

TEST_F(CheckupGateTest, TheItemNeedsALinkAndAnOpenGate)
{
    gate.note_patient_age(48);
    EXPECT_EQ(gate.bilan_prevention_eligibility(""), std::nullopt) << "QR off or no link today";
    const std::optional<json> item = gate.bilan_prevention_eligibility("https://bilan.example/?k=1");
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, json::parse(R"({"category": "bilan_prevention", "label": "Bilan de prévention",
        "rationale": "Patient dans une tranche d'âge éligible — proposez le bilan de prévention.",
        "age": 48, "is_self": true})"));

    gate.note_patient_age(30);
    EXPECT_EQ(gate.bilan_prevention_eligibility("https://bilan.example/?k=1"), std::nullopt);
}

TEST_F(CheckupGateTest, TheTicketFallbackAsksTheGateOnlyWithoutAnyEligibilityNorEarlierProposal)
{
    gate.note_patient_age(48);
    int asked = 0;
    const auto proposed = [&](bool answer) {
        return [&asked, answer] {
            ++asked;
            return answer;
        };
    };
    EXPECT_EQ(gate.bilan_age_fallback(true, false, proposed(false)), std::nullopt);
    EXPECT_EQ(gate.bilan_age_fallback(false, true, proposed(false)), std::nullopt);
    EXPECT_EQ(asked, 0) << "the visit registry is consulted last";
    EXPECT_EQ(gate.bilan_age_fallback(false, false, proposed(true)), std::nullopt);
    EXPECT_EQ(gate.bilan_age_fallback(false, false, proposed(false)), 48);
    EXPECT_EQ(asked, 2);
}

TEST_F(CheckupGateTest, OnlyANonNegativeIntegerCountsAsDaysSinceBilled)
{
    struct Case {
        json days;
        std::optional<long long> stored;
    };
    const Case cases[] = {
        {12, 12}, {0, 0}, {-1, std::nullopt}, {"12", std::nullopt}, {12.5, std::nullopt}, {12.0, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days.dump());
        gate.note_bilan_already_billed(false, c.days);
        EXPECT_EQ(gate.memory().days_since_billed, c.stored);
    }
}

TEST_F(CheckupGateTest, FollowUpIsDueWithinTheInclusiveWindowWhenEnabled)
{
    settings.set_followup_enabled(true);
    struct Case {
        json days;
        bool due;
    };
    const Case cases[] = {{0, true}, {120, true}, {121, false}, {-1, false}, {"12", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days.dump());
        gate.note_bilan_already_billed(true, c.days);
        EXPECT_EQ(gate.bilan_followup_due(), c.due);
    }

    gate.note_bilan_already_billed(true, 30);
    EXPECT_FALSE(gate.bilan_followup_due({.window_days = 29}));
    EXPECT_TRUE(gate.bilan_followup_due({.days_since = 400, .window_days = 400}));
    EXPECT_FALSE(gate.bilan_followup_due({.enabled = false}));
    settings.set_followup_enabled(false);
    EXPECT_FALSE(gate.bilan_followup_due()) << "disabled: never asks";
    EXPECT_TRUE(gate.bilan_followup_due({.enabled = true}));
}

TEST(PatientAgeForBilan, TheReplyIntegerAgeWinsOverTheScreenAge)
{
    struct Case {
        const char* reply;
        std::optional<long long> ocr;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {R"({"patient_age": 46})", 19, 46},
        {R"({"patient_age": 0})", 19, 0},
        {R"({"patient_age": 46.0})", 19, 19},
        {R"({"patient_age": "46"})", 19, 19},
        {R"({"patient_age": true})", 19, 19},
        {R"({"patient_age": null})", std::nullopt, std::nullopt},
        {R"({"status": "ok"})", 19, 19},
        {"null", 19, 19},
        {"[46]", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(patient_age_for_bilan(c.ocr, json::parse(c.reply)), c.expected);
    }
}

TEST(FormatBilledDate, DayMonthYearFromAnIsoStart)
{
    struct Case {
        json raw;
        const char* expected;
    };
    const Case cases[] = {
        {"2026-07-10", "10/07/2026"},
        {"2026-07-10T08:15:00+02:00", "10/07/2026"},
        {"  2026-07-10 \n", "10/07/2026"},
        {"2026-13-45", "45/13/2026"},
        {"10/07/2026", ""},
        {"x2026-07-10", ""},
        {"2026-7-10", ""},
        {"", ""},
        {nullptr, ""},
        {20260710, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.dump());
        EXPECT_EQ(format_billed_date(c.raw), c.expected);
    }
}

TEST(ReadAgeRangesSetting, KeepsOrderedValidPairsAndReportsMalformedValues)
{
    struct Case {
        const char* served;
        std::optional<AgeRanges> ranges;
        bool error;
    };
    const Case cases[] = {
        {"[[18, 25], [30, 20]]", AgeRanges{{18, 25}}, false},
        {"[[60, 65], [12.7, \"30\"]]", AgeRanges{{60, 65}, {12, 30}}, false},
        {"[]", std::nullopt, false},
        {"null", std::nullopt, false},
        {"[[30, 20]]", std::nullopt, false},
        {"[[1, 2, 3]]", std::nullopt, true},
        {"[[\"a\", 2]]", std::nullopt, true},
        {"[\"18-25\"]", std::nullopt, true},
        {"{\"low\": 18}", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served);
        const AgeRangesReading reading = read_age_ranges_setting(json::parse(c.served));
        EXPECT_EQ(reading.ranges, c.ranges);
        EXPECT_EQ(reading.error.has_value(), c.error);
    }
    EXPECT_EQ(age_ranges_text(default_age_ranges()), "[(18, 25), (45, 50), (60, 65), (70, 75)]");
}

} // namespace
} // namespace velmora::counter
