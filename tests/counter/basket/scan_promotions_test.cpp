// Scan-time promotions over the real counter model on a manual clock: the opioid interview promoted from the
// record or from the recall, the test-strip ceiling crossed by a scanned box, the MoovCare card handed out by an
// anticancer box, and the common bubble (visit filter, five items, marks, queue, household reference).

#include "counter/basket/scan_promotions.h"

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "counter/hds/hds_patient_refs.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace scan_promotions_test {

using nlohmann::json;
using spdlog::level::level_enum;
using velmora::testing::LogCapture;

constexpr const char* LOGGER = "test.scan_promotions";
constexpr const char* NUM_PHARMA = "750001";
constexpr const char* OPIOID_CIP = "3400930000011";
constexpr const char* STRIPS_CIP = "3400930000028";
constexpr const char* ANTICANCER_CIP = "3400930000035";
constexpr const char* OTHER_CIP = "3400930000042";
constexpr PassageSalt ZERO_SALT{};

json item(const std::string& category, const std::string& label = "")
{
    return json{{"category", category}, {"label", label.empty() ? category : label}, {"member_id", "TI:42"}};
}

// Records the bubbles raised; any other call of the hub is a fault here.
struct RecordingHub final : HubSignals {
    struct Bubble {
        json items;
        json patient_ref;
    };
    void show_flow(const nlohmann::ordered_json&) override { ++other_calls; }
    void show_eligibilities_only(const std::string&, const json&, bool, int) override { ++other_calls; }
    void show_eligibility_notif(const json& items, const json& patient_ref) override
    {
        bubbles.push_back({items, patient_ref});
    }
    void show_substitution_notif(const json&) override { ++other_calls; }
    void apply_font_scale(double) override { ++other_calls; }

    std::vector<Bubble> bubbles;
    int other_calls = 0;
};

std::filesystem::path write_opioid_list(const QTemporaryDir& dir)
{
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / OPIOID_LIST_FILE_NAME;
    std::ofstream(path) << json{{"cip13", {OPIOID_CIP}}}.dump();
    return path;
}

class ScanPromotionsTest : public ::testing::Test {
protected:
    ScanPromotionsTest()
    {
        moovcare.codes().maj("v1", json::array({ANTICANCER_CIP}));
    }

    // The monitoring loop's reading of a patient: the record and the recall.
    void read_patient(const EligibilityItems& eligibilities, const EligibilityItems& pending = {},
                      json ti = 42)
    {
        state.set_patient_state(PatientStateUpdate{.status = std::string(PATIENT_STATUS_FOUND),
            .nom = std::optional<std::string>("DUPONT"),
            .prenom = std::optional<std::string>("JEAN"),
            .ti = std::optional<json>(std::move(ti)),
            .eligibilities = eligibilities,
            .pending_opioid = pending,
            .opioid_promoted = false});
        recall.note_eligibilities("DUPONT", "JEAN", eligibilities, pending);
    }

    // An unreadable panel: the record is cleared, the recall stays.
    void clear_record() { state.set_patient_state(patient_reset_update()); }

    std::optional<VisitKey> visit() const { return marks.passage_key("DUPONT", "JEAN"); }

    long long notified(const std::string& category) const
    {
        long long n = 0;
        for (const auto& [key, count] : stats.pending()) {
            if (key.category == category && key.print_state == STAT_STATE_NOTIFIED) {
                n += count;
            }
        }
        return n;
    }

    std::vector<std::string> categories(const json& items) const
    {
        std::vector<std::string> out;
        for (const json& e : items) {
            out.push_back(e.value("category", ""));
        }
        return out;
    }

    std::vector<std::string> categories(const EligibilityItems& items) const { return categories(json(items)); }

    core::ManualClock clock;
    QTemporaryDir dir;
    PatientStateHolder state;
    LastEligibilities recall{clock};
    OpioidMemory opioids{write_opioid_list(dir)};
    TestStrips strips{clock};
    VisitMarks marks{clock, ZERO_SALT};
    core::HttpClient http;
    UsageStats stats{http, clock, UsageStatsOptions{}};
    MoovCareGlue moovcare{MoovCareGlueOptions{.start_detached = [](std::string, std::function<void()>) {},
        .horloge = [this] { return clock.monotonic(); }}};
    RecordingHub hub;
    LogCapture logs{LOGGER};
    ScanPromotions promotions{ScanPromotionsDeps{.patient_state = state,
        .recall = recall,
        .opioids = opioids,
        .test_strips = strips,
        .visit_marks = marks,
        .usage_stats = stats,
        .moovcare = moovcare,
        .hub = hub,
        .num_pharma = NUM_PHARMA,
        .log = core::logger(LOGGER)}};
};

// ---- opioid interview ------------------------------------------------------------------------------------

TEST_F(ScanPromotionsTest, OpioidBoxPromotesThePendingInterviewFirstOncePerPatient)
{
    read_patient({item("VACCINE_GRIPPE")}, {item("OPIOID_ENTRETIEN")});

    promotions.maybe_promote_opioid(OPIOID_CIP);

    const PatientState after = state.get_patient_state();
    EXPECT_EQ(categories(after.eligibilities), (std::vector<std::string>{"OPIOID_ENTRETIEN", "VACCINE_GRIPPE"}));
    EXPECT_TRUE(after.pending_opioid.empty());
    EXPECT_TRUE(after.opioid_promoted);
    EXPECT_EQ(after.status, PATIENT_STATUS_FOUND);
    EXPECT_EQ(recall.recall_eligibilities(), after.eligibilities);
    EXPECT_TRUE(recall.recall_pending_opioid().empty());
    EXPECT_EQ(notified("OPIOID_ENTRETIEN"), 1);
    EXPECT_EQ(notified("VACCINE_GRIPPE"), 0); // only the promoted items are counted

    ASSERT_EQ(hub.bubbles.size(), 1u);
    EXPECT_EQ(categories(hub.bubbles[0].items), (std::vector<std::string>{"OPIOID_ENTRETIEN", "VACCINE_GRIPPE"}));
    EXPECT_EQ(hub.bubbles[0].patient_ref, json(*hds_patient_ref(NUM_PHARMA, 42)));
    EXPECT_EQ(logs.messages(level_enum::info),
              (std::vector<std::string>{
                  "[OPIOID] 2ᵉ délivrance détectée au panier (cip=3400930000011) — promotion entretien"}));

    // A second box of the same visit, by CIP7 this time: nothing more.
    promotions.maybe_promote_opioid("3000001");
    EXPECT_EQ(hub.bubbles.size(), 1u);
    EXPECT_EQ(notified("OPIOID_ENTRETIEN"), 1);
    EXPECT_EQ(hub.other_calls, 0);
}

TEST_F(ScanPromotionsTest, OpioidWithoutPendingInterviewOrOtherCodeChangesNothing)
{
    read_patient({item("VACCINE_GRIPPE")});
    const PatientState before = state.get_patient_state();
    promotions.maybe_promote_opioid(OPIOID_CIP);
    EXPECT_EQ(state.get_patient_state(), before);

    read_patient({item("VACCINE_GRIPPE")}, {item("OPIOID_ENTRETIEN")});
    const PatientState armed = state.get_patient_state();
    promotions.maybe_promote_opioid(OTHER_CIP);

    EXPECT_EQ(state.get_patient_state(), armed);
    EXPECT_TRUE(hub.bubbles.empty());
    EXPECT_TRUE(stats.pending().empty());
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ScanPromotionsTest, OpioidFromTheRecallAfterTheRecordWasClearedUntilItExpires)
{
    read_patient({item("VACCINE_GRIPPE")}, {item("OPIOID_ENTRETIEN")});
    clock.advance(60.0);
    clear_record();

    promotions.maybe_promote_opioid(OPIOID_CIP);

    const PatientState after = state.get_patient_state();
    EXPECT_EQ(categories(after.eligibilities), (std::vector<std::string>{"OPIOID_ENTRETIEN", "VACCINE_GRIPPE"}));
    EXPECT_TRUE(after.opioid_promoted);
    ASSERT_EQ(hub.bubbles.size(), 1u);
    EXPECT_TRUE(hub.bubbles[0].patient_ref.is_null()); // the cleared record holds no household number
    EXPECT_TRUE(recall.recall_pending_opioid().empty());

    // The record is cleared again: the recall's emptied pending list stops a second promotion.
    clear_record();
    promotions.maybe_promote_opioid(OPIOID_CIP);
    EXPECT_EQ(hub.bubbles.size(), 1u);
}

TEST_F(ScanPromotionsTest, OpioidAfterTheRecallExpiredDoesNothing)
{
    read_patient({item("VACCINE_GRIPPE")}, {item("OPIOID_ENTRETIEN")});
    clock.advance(60.0);
    clear_record();
    clock.advance(70.0); // 130 s after the reading

    promotions.maybe_promote_opioid(OPIOID_CIP);

    EXPECT_EQ(state.get_patient_state(), PatientState{});
    EXPECT_TRUE(hub.bubbles.empty());
}

// ---- test strips -----------------------------------------------------------------------------------------

json strips_item()
{
    return json{{"category", "STRIPS_GLYCEMIE"},
        {"label", "Bandelettes"},
        {"rationale", "serveur"},
        {"pending_scan_trigger", "scan"},
        {"strips_counter",
         {{"boxes", {{STRIPS_CIP, 50}}},
          {"headroom", 100},
          {"consumed", 100},
          {"cap", 200},
          {"template", "{boxes} boîte(s) : {scanned} unités, total {total}"}}}};
}

TEST_F(ScanPromotionsTest, StripsCeilingFiresOnlyForTheBoxThatCrossesIt)
{
    struct Case {
        const char* name;
        long long qty;
        bool fires;
    };
    const std::vector<Case> cases{
        {"a return", -1, false},
        {"quantity 0", 0, false},
        {"exactly the ceiling", 2, false},
        {"one box over", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.bubbles.clear();
        strips.note_pending_strips("DUPONT", "JEAN", {strips_item()});
        read_patient({item("VACCINE_GRIPPE")});

        promotions.maybe_trigger_strips(STRIPS_CIP, c.qty);

        EXPECT_EQ(hub.bubbles.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(strips.pending_strips()->fired, c.fires);
    }
}

TEST_F(ScanPromotionsTest, StripsCardReplacesAnEarlierStripsItemAndKeepsThePendingOpioid)
{
    strips.note_pending_strips("DUPONT", "JEAN", {strips_item()});
    read_patient({item("STRIPS_ANCIEN"), item("VACCINE_GRIPPE")}, {item("OPIOID_ENTRETIEN")});

    promotions.maybe_trigger_strips(STRIPS_CIP, 3);

    const json expected_card{{"category", "STRIPS_GLYCEMIE"},
        {"label", "Bandelettes"},
        {"rationale", "3 boîte(s) : 150 unités, total 250"}};
    const PatientState after = state.get_patient_state();
    ASSERT_EQ(after.eligibilities.size(), 2u);
    EXPECT_EQ(after.eligibilities[0], expected_card);
    EXPECT_EQ(after.eligibilities[1], item("VACCINE_GRIPPE"));
    EXPECT_EQ(after.status, PATIENT_STATUS_FOUND);
    EXPECT_EQ(recall.recall_eligibilities(), after.eligibilities);
    EXPECT_EQ(categories(recall.recall_pending_opioid()), (std::vector<std::string>{"OPIOID_ENTRETIEN"}));
    EXPECT_EQ(notified("STRIPS_GLYCEMIE"), 1);
    EXPECT_EQ(notified("VACCINE_GRIPPE"), 0);
    ASSERT_EQ(hub.bubbles.size(), 1u);
    EXPECT_EQ(hub.bubbles[0].items[0], expected_card);
    EXPECT_EQ(logs.messages(level_enum::info),
              (std::vector<std::string>{"[STRIPS] boîte scannée au-dessus du plafond (150 unités, total 250/200)"}));

    // The opioid promotion stays possible in the same sale.
    promotions.maybe_promote_opioid(OPIOID_CIP);
    EXPECT_EQ(categories(state.get_patient_state().eligibilities),
              (std::vector<std::string>{"OPIOID_ENTRETIEN", "STRIPS_GLYCEMIE", "VACCINE_GRIPPE"}));

    // A second crossing box in the same basket repeats nothing.
    promotions.maybe_trigger_strips(STRIPS_CIP, 3);
    EXPECT_EQ(hub.bubbles.size(), 2u);
    EXPECT_EQ(notified("STRIPS_GLYCEMIE"), 1);
}

TEST_F(ScanPromotionsTest, StripsRecordServesFor120SecondsAfterItWasArmed)
{
    for (const auto& [age, fires] : std::vector<std::pair<double, bool>>{{120.0, true}, {121.0, false}}) {
        SCOPED_TRACE(age);
        hub.bubbles.clear();
        strips.note_pending_strips("DUPONT", "JEAN", {strips_item()});
        read_patient({item("VACCINE_GRIPPE")});
        clock.advance(age);

        promotions.maybe_trigger_strips(STRIPS_CIP, 3);

        EXPECT_EQ(hub.bubbles.size(), fires ? 1u : 0u);
    }
}

TEST_F(ScanPromotionsTest, StripsWithoutArmedRecordDoesNothing)
{
    read_patient({item("VACCINE_GRIPPE")});
    promotions.maybe_trigger_strips(STRIPS_CIP, 10);
    EXPECT_TRUE(hub.bubbles.empty());
    EXPECT_EQ(categories(state.get_patient_state().eligibilities), (std::vector<std::string>{"VACCINE_GRIPPE"}));
}

TEST(StripsFusion, ReplacesStripsItemsCaseSensitivelyAndKeepsOddItems)
{
    const json card{{"category", "STRIPS_NEW"}};
    const EligibilityItems base{json{{"category", "STRIPS_OLD"}}, json{{"category", "strips_lower"}},
        json(nullptr), json{{"label", "sans catégorie"}}, json{{"category", 12}}};
    EXPECT_EQ(strips_fusion(card, base),
              (EligibilityItems{card, base[1], base[2], base[3], base[4]}));
}

// ---- MoovCare ----------------------------------------------------------------------------------------------

class MoovCarePromotionTest : public ScanPromotionsTest {
protected:
    MoovCarePromotionTest() { moovcare.apply_settings(json{{"url", "https://moovcare.example/qr"}}); }
};

TEST_F(MoovCarePromotionTest, AnticancerBoxHandsTheArmedCardOutOnce)
{
    read_patient({item("VACCINE_GRIPPE")});
    moovcare.scan().armer(rarazuvuv::carte_scan());

    promotions.maybe_trigger_moovcare(OTHER_CIP);
    EXPECT_TRUE(hub.bubbles.empty());

    promotions.maybe_trigger_moovcare(ANTICANCER_CIP);

    const PatientState after = state.get_patient_state();
    EXPECT_EQ(categories(after.eligibilities), (std::vector<std::string>{"MOOVCARE_QR", "VACCINE_GRIPPE"}));
    EXPECT_EQ(after.eligibilities[0], rarazuvuv::carte_scan());
    EXPECT_EQ(recall.recall_eligibilities(), after.eligibilities);
    EXPECT_EQ(notified("MOOVCARE_QR"), 1);
    EXPECT_EQ(notified("VACCINE_GRIPPE"), 0);
    ASSERT_EQ(hub.bubbles.size(), 1u);
    EXPECT_EQ(hub.bubbles[0].items[0], rarazuvuv::carte_scan());
    EXPECT_EQ(logs.messages(level_enum::info),
              (std::vector<std::string>{"[MOOVCARE] anticancéreux au panier (cip=3400930000035) — carte QR"}));

    promotions.maybe_trigger_moovcare(ANTICANCER_CIP);
    EXPECT_EQ(hub.bubbles.size(), 1u);
}

TEST_F(MoovCarePromotionTest, AMoovCareLineAlreadyListedStopsTheCard)
{
    read_patient({item("ACCOMP_ANTICANCER_1")});
    moovcare.scan().armer(rarazuvuv::carte_scan());

    promotions.maybe_trigger_moovcare(ANTICANCER_CIP);

    EXPECT_TRUE(hub.bubbles.empty());
    EXPECT_EQ(categories(state.get_patient_state().eligibilities),
              (std::vector<std::string>{"ACCOMP_ANTICANCER_1"}));
    EXPECT_TRUE(stats.pending().empty());
}

TEST_F(ScanPromotionsTest, MoovCareOffDoesNothingAndLeavesTheTriggerUntouched)
{
    read_patient({item("VACCINE_GRIPPE")});
    moovcare.scan().armer(rarazuvuv::carte_scan());

    promotions.maybe_trigger_moovcare(ANTICANCER_CIP);

    EXPECT_TRUE(hub.bubbles.empty());
    // The armed card was not consumed by the scan made while the feature was off.
    EXPECT_TRUE(moovcare.scan().scanner(true).has_value());
}

// ---- common bubble -----------------------------------------------------------------------------------------

TEST_F(ScanPromotionsTest, SevenItemsShowTheFirstFiveNewItemFirstAndMarkThem)
{
    EligibilityItems confirmed;
    for (int i = 1; i <= 6; ++i) {
        confirmed.push_back(item("VACCINE_" + std::to_string(i)));
    }
    read_patient(confirmed, {item("OPIOID_ENTRETIEN")});

    promotions.maybe_promote_opioid(OPIOID_CIP);

    ASSERT_EQ(hub.bubbles.size(), 1u);
    const std::vector<std::string> shown{"OPIOID_ENTRETIEN", "VACCINE_1", "VACCINE_2", "VACCINE_3", "VACCINE_4"};
    EXPECT_EQ(categories(hub.bubbles[0].items), shown);
    for (const json& e : hub.bubbles[0].items) {
        EXPECT_EQ(marks.passage_kinds(visit(), e), std::set<std::string>{PASSAGE_KIND_NOTIFIED});
    }
    EXPECT_TRUE(marks.passage_kinds(visit(), item("VACCINE_5")).empty());
    // The visit key is queued for the hub's slot with the very items shown.
    EXPECT_EQ(marks.pop_bubble_passage(hub.bubbles[0].items.get<EligibilityItems>()), visit());
}

TEST_F(ScanPromotionsTest, ProposedItemsAreLeftOutAndAllDecidedRaisesNoBubble)
{
    read_patient({item("VACCINE_GRIPPE"), item("BILAN_X")}, {item("OPIOID_ENTRETIEN")});
    marks.passage_mark(visit(), {item("VACCINE_GRIPPE")}, PASSAGE_KIND_PROPOSED);
    promotions.maybe_promote_opioid(OPIOID_CIP);
    ASSERT_EQ(hub.bubbles.size(), 1u);
    EXPECT_EQ(categories(hub.bubbles[0].items), (std::vector<std::string>{"OPIOID_ENTRETIEN", "BILAN_X"}));

    // The bubble's key is taken back by the hub.
    EXPECT_EQ(marks.pop_bubble_passage(hub.bubbles[0].items.get<EligibilityItems>()), visit());

    // Later in the same visit, every item of the test-strip promotion was already printed or refused.
    hub.bubbles.clear();
    strips.note_pending_strips("DUPONT", "JEAN", {strips_item()});
    read_patient({item("VACCINE_GRIPPE")});
    const json strips_key_item{{"category", "STRIPS_GLYCEMIE"}};
    marks.passage_mark(visit(), {strips_key_item}, PASSAGE_KIND_PROPOSED);
    const auto kinds_before = marks.passage_kinds(visit(), item("VACCINE_GRIPPE"));

    promotions.maybe_trigger_strips(STRIPS_CIP, 3);

    EXPECT_TRUE(hub.bubbles.empty());
    EXPECT_EQ(marks.passage_kinds(visit(), item("VACCINE_GRIPPE")), kinds_before);
    EXPECT_EQ(marks.passage_kinds(visit(), strips_key_item), std::set<std::string>{PASSAGE_KIND_PROPOSED});
    // Nothing was queued: an entry pushed now is the oldest one.
    marks.push_bubble_passage(visit(), {strips_key_item});
    EXPECT_EQ(marks.pop_bubble_passage({strips_key_item}), visit());
}

TEST_F(ScanPromotionsTest, WithoutVisitKeyTheBubbleShowsAndNothingIsMarked)
{
    // A record holding eligibilities but no readable name gives no visit key.
    state.set_patient_state(PatientStateUpdate{.eligibilities = EligibilityItems{item("VACCINE_GRIPPE")},
        .pending_opioid = EligibilityItems{item("OPIOID_ENTRETIEN")}});

    promotions.maybe_promote_opioid(OPIOID_CIP);

    ASSERT_EQ(hub.bubbles.size(), 1u);
    EXPECT_EQ(categories(hub.bubbles[0].items), (std::vector<std::string>{"OPIOID_ENTRETIEN", "VACCINE_GRIPPE"}));
    EXPECT_TRUE(hub.bubbles[0].patient_ref.is_null());
    EXPECT_TRUE(marks.passage_kinds(visit(), item("OPIOID_ENTRETIEN")).empty());
}

} // namespace
} // namespace velmora::counter
