/*
 * Exercises the MoovCare QR feature with in-memory JSON, scripted HTTP getters and a hand-set
 * clock, so neither network nor real time is involved. Settings read from a loose JSON block gate
 * the line predicates and the split, and the card makers build the cards shown in place of, or
 * next to, the lines. The code list is reserved with a_tirer, filled by tirer and queried with
 * contient. The basket trigger pairs an armed card with a scan, in either order and within
 * SCAN_TTL_S, and remembers the delivery until oublier clears it.
 */
#include "rarazuvuv/moovcare_qr.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace velmora::rarazuvuv {
namespace moovcare_qr_test {

using nlohmann::json;
using spdlog::level::level_enum;

// With the interview offered, whether the split moves anticancer lines depends on elig_poste.
const MoovCareSettings ON{.url = "https://moovcare.example/qr", .title = "T", .subtitle = "S", .entretien = true,
    .codes_v = "v1"};
// The split moves anticancer lines with these settings even when elig_poste is true.
const MoovCareSettings ON_WITHOUT_INTERVIEW{.url = "https://moovcare.example/qr", .entretien = false};

// Writes category last into its own copy of extra, so a category key inside extra would be
// overwritten. A braced list of pairs such as {{"is_self", false}} becomes a JSON object, because
// nlohmann reads a list of two-element lists starting with strings that way.
json line(std::string category, json extra = json::object())
{
    extra["category"] = std::move(category);
    return extra;
}

// Without an error kind the response stands for a completed exchange. Transport failures are
// scripted as status 0 plus an error kind.
core::HttpResponse response(long status, std::string body = {}, core::HttpErrorKind error = core::HttpErrorKind::None)
{
    core::HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.error = error;
    return r;
}

// Keeps order and duplicates, and gives an empty string for an object without a category. The
// lines must be objects, as value() throws on any other JSON type.
std::vector<std::string> categories(const std::vector<json>& lines)
{
    std::vector<std::string> out;
    for (const json& e : lines) {
        out.push_back(e.value("category", ""));
    }
    return out;
}

// ---- settings validation ----------------------------------------------------------------------------------

TEST(MoovCareSettingsTest, BlocksWithoutASecureLinkSwitchTheFeatureOff)
{
    const json off_blocks[] = {
        json(),
        json::array({json{{"url", "https://a"}}}),
        json("https://a"),
        json::object(),
        json{{"title", "t"}},
        json{{"url", "http://moovcare.example"}},
        json{{"url", "HTTPS://moovcare.example"}},
        json{{"url", ""}},
        json{{"url", nullptr}},
    };
    for (const json& bloc : off_blocks) {
        EXPECT_TRUE(reglages(bloc).empty()) << bloc.dump();
        // Empty settings serialise to {}, with no blank url or default entretien left in.
        EXPECT_EQ(to_json(reglages(bloc)), nlohmann::ordered_json::object()) << bloc.dump();
    }
}

TEST(MoovCareSettingsTest, ValidBlockIsTrimmedAndReadLoosely)
{
    // The url loses its surrounding blanks and tab while the subtitle keeps its own. The number 12
    // in codes_v is turned into text.
    const MoovCareSettings settings
        = reglages(json{{"url", "  https://moovcare.example/qr \t"}, {"codes_v", 12}, {"subtitle", " Scannez "}});
    // Comparing the dumped text checks the order of the members along with their values; the
    // absent title shows up as an empty string.
    EXPECT_EQ(to_json(settings).dump(),
        R"({"url":"https://moovcare.example/qr","title":"","subtitle":" Scannez ","entretien":true,"codes_v":"12"})");

    struct Case {
        json entretien;
        bool expected;
    };
    // Null counts as offered, like a missing key, but the number 0 does not. Words are matched
    // after trimming and without regard to case, so " Non " means no.
    const Case cases[] = {{json(), true}, {0, false}, {"false", false}, {" Non ", false}, {"off", false},
        {false, false}, {true, true}, {1, true}, {"oui", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(reglages(json{{"url", "https://m"}, {"entretien", c.entretien}}).entretien, c.expected)
            << c.entretien.dump();
    }
    EXPECT_TRUE(reglages(json{{"url", "https://m"}}).entretien) << "a missing entretien counts as offered";
}

// ---- predicates and split ---------------------------------------------------------------------------------

TEST(MoovCarePredicatesTest, LinesCarryingTheQr)
{
    struct Case {
        json e;
        bool anticancer;
        bool qr_seul;
        bool moovcare; // with the feature on
    };
    // The anticancer test ignores case and accepts a suffix such as _lc, while MOOVCARE_QR must
    // match exactly. Those two predicates disregard is_self; est_moovcare does not, but only a
    // real false excludes the line, so null, 0 or a missing key still pass. A null or plain string
    // in place of a line matches nothing and does not throw.
    const Case cases[] = {
        {line("ACCOMP_ANTICANCER"), true, false, true},
        {line("accomp_anticancer_lc"), true, false, true},
        {line("ACCOMP_AVK"), false, false, false},
        {line("MOOVCARE_QR"), false, true, true},
        {line("moovcare_qr"), false, false, false},
        {line("ACCOMP_ANTICANCER", {{"is_self", false}}), true, false, false},
        {line("MOOVCARE_QR", {{"is_self", false}}), false, true, false},
        {line("ACCOMP_ANTICANCER", {{"is_self", nullptr}}), true, false, true},
        {line("ACCOMP_ANTICANCER", {{"is_self", 0}}), true, false, true},
        {json{{"label", "sans catégorie"}}, false, false, false},
        {json(), false, false, false},
        {json("ACCOMP_ANTICANCER"), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(est_anticancer(c.e), c.anticancer) << c.e.dump();
        EXPECT_EQ(est_qr_seul(c.e), c.qr_seul) << c.e.dump();
        EXPECT_EQ(est_moovcare(ON, c.e), c.moovcare) << c.e.dump();
        EXPECT_FALSE(est_moovcare(MoovCareSettings{}, c.e)) << "feature off: " << c.e.dump();
    }
}

TEST(MoovCarePredicatesTest, SplitMovesAnticancerLinesOnlyWithoutInterviewOrEligibilityModule)
{
    // One anticancer line has is_self false and the other is in lower case. Both are expected to
    // move, so the split goes by category and not by whom the line is for.
    const std::vector<json> lines = {line("VACCIN_GRIPPE"), line("ACCOMP_ANTICANCER", {{"is_self", false}}),
        line("BILAN"), line("accomp_anticancer")};
    const std::vector<std::string> all = categories(lines);

    struct Case {
        MoovCareSettings settings;
        bool elig_poste;
        bool moves;
    };
    // The first two rows show that elig_poste plays no part while the settings are empty. Each of
    // the last two removes one of the things that hold the lines back: elig_poste in the first,
    // the interview in the second.
    const Case cases[] = {
        {MoovCareSettings{}, true, false},
        {MoovCareSettings{}, false, false},
        {ON, true, false},
        {ON, false, true},
        {ON_WITHOUT_INTERVIEW, true, true},
    };
    for (const auto& c : cases) {
        const SplitLines split = separer_qr_seul(c.settings, lines, c.elig_poste);
        if (c.moves) {
            // Both halves keep the order of the input.
            EXPECT_EQ(categories(split.kept), (std::vector<std::string>{"VACCIN_GRIPPE", "BILAN"}));
            EXPECT_EQ(categories(split.qr_only), (std::vector<std::string>{"ACCOMP_ANTICANCER", "accomp_anticancer"}));
        } else {
            EXPECT_EQ(categories(split.kept), all);
            EXPECT_TRUE(split.qr_only.empty());
        }
    }
    // No lines in gives no lines out, here with elig_poste left to its default.
    EXPECT_TRUE(separer_qr_seul(ON_WITHOUT_INTERVIEW, {}).kept.empty());
}

TEST(MoovCarePredicatesTest, HistoryCountsOnlyTheAnticancerLinesOfThePersonAtTheCounter)
{
    EXPECT_FALSE(historique_anticancer({}));
    // One line has the category but not the person, the other the person but not the category.
    // Testing the two conditions on separate lines would wrongly give true; they must hold on the
    // same line.
    EXPECT_FALSE(historique_anticancer({line("ACCOMP_ANTICANCER", {{"is_self", false}}), line("ACCOMP_AVK")}));
    EXPECT_TRUE(historique_anticancer({line("ACCOMP_AVK"), line("Accomp_Anticancer")}));
}

// ---- card makers ------------------------------------------------------------------------------------------

TEST(MoovCareCardsTest, OneQrCardCopiedFromTheHouseholdHolder)
{
    EXPECT_TRUE(cartes_qr_seul({}).empty());
    // A line for someone else gives no card, even when it names a member.
    EXPECT_TRUE(cartes_qr_seul({line("ACCOMP_ANTICANCER", {{"is_self", false}, {"member_id", "TI:1"}})}).empty());

    // Placed ahead of the holder below, so taking simply the first line would produce the wrong
    // card.
    const json beneficiary = line("ACCOMP_ANTICANCER",
        {{"member_id", "TI:9/BEN2"}, {"label", "Accompagnement"}, {"priority", "high"}, {"age", 70}});
    const json holder = line("ACCOMP_ANTICANCER_LC", {{"member_id", "TI:9"}, {"label", "Accompagnement"},
        {"member_label", "Titulaire"}, {"priority", "high"}, {"age", 64}, {"refusal_block_days", 30},
        {"last_dispensation", nullptr}, {"is_self", true}, {"is_seed", false}, {"rationale", "r"}, {"extra", 1}});

    const auto from_holder = cartes_qr_seul({beneficiary, holder, line("ACCOMP_ANTICANCER")});
    ASSERT_EQ(from_holder.size(), 1U) << "one card however many anticancer lines";
    // Category and label are set afresh and the member's fields are copied from the holder,
    // including the age of 64 and not the beneficiary's 70. The null last_dispensation and the
    // unknown extra do not get through.
    EXPECT_EQ(from_holder[0], (json{{"category", "MOOVCARE_QR"}, {"label", "QR MoovCare"}, {"member_id", "TI:9"},
                                  {"member_label", "Titulaire"}, {"age", 64}, {"rationale", "r"}, {"priority", "high"},
                                  {"refusal_block_days", 30}, {"is_self", true}, {"is_seed", false}}));

    const json second_beneficiary = line("ACCOMP_ANTICANCER", {{"member_id", "TI:9/BEN3"}, {"age", 12}});
    // With no holder the card falls back to a beneficiary, here BEN2, which is also the first in
    // the list.
    const auto beneficiaries_only = cartes_qr_seul({beneficiary, second_beneficiary});
    ASSERT_EQ(beneficiaries_only.size(), 1U);
    EXPECT_EQ(beneficiaries_only[0]["member_id"], "TI:9/BEN2");
    EXPECT_EQ(beneficiaries_only[0]["age"], 70);
    EXPECT_TRUE(est_qr_seul(beneficiaries_only[0]));
}

TEST(MoovCareCardsTest, BasketCardCarriesItsOwnFieldsThenTheGivenOnes)
{
    const json expected_base{{"category", "MOOVCARE_QR"}, {"label", "QR MoovCare"},
        {"rationale", "Anticancéreux oral au panier : QR MoovCare à remettre au patient."}, {"priority", 1}};
    // A null field is dropped, not stored as null, so the result equals the bare base card.
    EXPECT_EQ(carte_scan({{"member_id", nullptr}}), expected_base);

    json with_member = expected_base;
    with_member["member_id"] = "TI:42";
    EXPECT_EQ(carte_scan({{"member_id", "TI:42"}}), with_member);
    EXPECT_EQ(carte_scan({{"priority", "high"}})["priority"], "high") << "a given field replaces a base field";
}

// ---- code list --------------------------------------------------------------------------------------------

TEST(MoovCareCodesTest, ListIndexesCip13AndTheirCip7)
{
    Codes codes;
    EXPECT_EQ(codes.size(), 0U);
    // A 13-digit code starting with 340 is also indexed under its digits 6 to 12: 3400930000011
    // adds 3000001 and 3401234567890 adds 3456789. The 13-digit code starting with 5 and the
    // 12-digit one are kept only as they are.
    codes.maj(json(7), json::array({"3400930000011", " 3000001 ", "", "340093000001", "5012345678901",
                                    "3401234567890", nullptr, 0}));
    // The two 340 codes count for four with their short forms, and the 12-digit code and
    // 5012345678901 for one each. The trimmed 3000001 is a duplicate, and the empty string, null
    // and 0 add nothing.
    EXPECT_EQ(codes.size(), 6U);
    EXPECT_EQ(codes.version(), "7");

    struct Case {
        std::string code;
        bool expected;
    };
    // Lookups are trimmed like the list and match whole codes. 4567890 would be the short form of
    // 5012345678901, so its absence proves that no short form was derived there; 300001 misses
    // although 3000001 is held.
    const Case cases[] = {
        {"3400930000011", true}, {"3000001", true}, {" 3000001\n", true}, {"3456789", true},
        {"5012345678901", true}, {"340093000001", true}, {"4567890", false}, {"", false}, {"   ", false},
        {"300001", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codes.contient(c.code), c.expected) << "'" << c.code << "'";
    }

    codes.maj(json("v2"), json::array({"3400930000029"}));
    EXPECT_FALSE(codes.contient("3400930000011")) << "a new list replaces the old one whole";
    EXPECT_TRUE(codes.contient("3000002"));
    // The new code and its short form 3000002 are all that is left, which shows that none of the
    // six earlier entries survived.
    EXPECT_EQ(codes.size(), 2U);
}

TEST(MoovCareCodesTest, OneDownloadAtATimeForANewVersion)
{
    Codes codes;
    // An empty version must not take the reservation, or the next call would fail.
    EXPECT_FALSE(codes.a_tirer(""));
    // A true answer also takes the reservation, which stays held until tirer has run. A caller
    // that gets true must therefore go on to tirer, or later versions stay blocked.
    ASSERT_TRUE(codes.a_tirer("v1"));
    EXPECT_FALSE(codes.a_tirer("v1")) << "reserved";
    EXPECT_FALSE(codes.a_tirer("v2")) << "reserved";

    const HttpGet failing = [](const std::string&, const QueryParams&, core::HttpTimeouts) {
        return response(0, {}, core::HttpErrorKind::Connect);
    };
    EXPECT_FALSE(codes.tirer(failing, "https://main.example", "750001"));
    // This check takes the reservation again, and the successful download below runs under it.
    EXPECT_TRUE(codes.a_tirer("v1")) << "a failed download frees the reservation and is tried again";

    const HttpGet serving = [](const std::string&, const QueryParams&, core::HttpTimeouts) {
        return response(200, R"({"status":"success","version":"v1","codes":["3400930000011"]})");
    };
    EXPECT_TRUE(codes.tirer(serving, "https://main.example", "750001"));
    EXPECT_FALSE(codes.a_tirer("v1")) << "the version held";
    EXPECT_TRUE(codes.a_tirer("v2"));
}

// The timeouts start at zero, so a getter that was never called cannot pass the checks on 5 and 20
// seconds.
struct Recorded {
    std::string url;
    QueryParams params;
    core::HttpTimeouts timeouts{0.0, 0.0};
};

TEST(MoovCareCodesTest, DownloadOutcomes)
{
    const std::string logger_name = "moovcare-codes-test";
    // The expected result and the state afterwards are separate, because tirer can return true
    // without touching the list. An empty log_line means that no info message may appear.
    struct Case {
        std::string name;
        core::HttpResponse response;
        bool throws;
        bool expected;
        std::string log_line;
        std::size_t size_after;
        std::string version_after;
    };
    // Failures return false, write one line and leave the v0 list in place. An answer whose status
    // is error returns true, silently and without a change, whereas a success with no codes does
    // replace the list. In the plain success the log counts the 2 codes received, but the size is
    // 3 because 3000001 is added.
    const std::vector<Case> cases = {
        {"404", response(404, "{}"), false, false, "[MOOVCARE] codes : HTTP 404", 2, "v0"},
        {"error status", response(200, R"({"status":"error","codes":[]})"), false, true, "", 2, "v0"},
        {"success with empty list", response(200, R"({"status":"success","version":"v9","codes":[]})"),
            false, true, "[MOOVCARE] 0 codes anticancéreux (version v9)", 0, "v9"},
        {"success", response(200, R"({"status":"success","version":3,"codes":["3400930000011","x"]})"),
            false, true, "[MOOVCARE] 2 codes anticancéreux (version 3)", 3, "3"},
        {"time-out", response(0, "secret body", core::HttpErrorKind::Timeout), false, false,
            "[MOOVCARE] codes injoignables : timeout", 2, "v0"},
        {"not json", response(200, "<html>"), false, false, "[MOOVCARE] codes injoignables : invalid_json",
            2, "v0"},
        {"not a map", response(200, "[1]"), false, false, "[MOOVCARE] codes injoignables : not_a_map", 2,
            "v0"},
        {"codes not a list", response(200, R"({"status":"success","version":"v9","codes":"3400930000011"})"),
            false, false, "[MOOVCARE] codes injoignables : codes_not_a_list", 2, "v0"},
        {"client throws", response(0), true, false, "[MOOVCARE] codes injoignables : std::runtime_error", 2, "v0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velmora::testing::LogCapture logs(logger_name);
        Codes codes;
        // Two entries, the code and its short form 3000002, stand ready to show whether a failed
        // download leaves the old list alone.
        codes.maj(json("v0"), json::array({"3400930000028"}));
        ASSERT_TRUE(codes.a_tirer("v9"));
        Recorded recorded;
        const HttpGet get = [&](const std::string& url, const QueryParams& params, core::HttpTimeouts timeouts) {
            // Recorded before the throw, so the checks on the request hold for the throwing case
            // as well.
            recorded = {url, params, timeouts};
            if (c.throws) {
                // The message holds a url, while the expected log line carries only the type of
                // the exception.
                throw std::runtime_error("https://main.example/secret");
            }
            return c.response;
        };
        // The base has two trailing slashes, yet the url checked next has a single one before
        // chat.
        EXPECT_EQ(codes.tirer(get, "https://main.example//", "750001", core::logger(logger_name)), c.expected);
        EXPECT_EQ(recorded.url, "https://main.example/chat/api/moovcare/codes/");
        // The version sent is the one held, v0, and not the v9 that was reserved.
        EXPECT_EQ(recorded.params, (QueryParams{{"num_pharma", "750001"}, {"version", "v0"}}));
        EXPECT_DOUBLE_EQ(recorded.timeouts.connect_seconds, 5.0);
        EXPECT_DOUBLE_EQ(recorded.timeouts.read_seconds, 20.0);
        EXPECT_EQ(codes.size(), c.size_after);
        EXPECT_EQ(codes.version(), c.version_after);
        const auto lines = logs.messages(level_enum::info);
        EXPECT_EQ(lines, c.log_line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log_line});
        // Must come before the v-next check: that one takes the reservation, after which this call
        // would return false whatever version is held.
        EXPECT_FALSE(codes.a_tirer(c.version_after)) << "the version held is not downloaded again";
        EXPECT_TRUE(codes.a_tirer("v-next")) << "the reservation is freed whatever the outcome";
    }
}

TEST(MoovCareCodesTest, SilentWithoutLoggerAndSameUrlWithoutTrailingSlash)
{
    velmora::testing::LogCapture logs("velmora");
    Codes codes;
    std::string url;
    const HttpGet get = [&url](const std::string& u, const QueryParams&, core::HttpTimeouts) {
        url = u;
        // A failed status would write a line if a logger were given, so the empty capture below
        // means something.
        return response(500);
    };
    EXPECT_FALSE(codes.tirer(get, "https://main.example", "1"));
    EXPECT_EQ(url, "https://main.example/chat/api/moovcare/codes/");
    EXPECT_TRUE(logs.lines().empty());
}

// ---- basket trigger ---------------------------------------------------------------------------------------

class DeclencheurTest : public ::testing::Test {
protected:
    // Times are absolute readings of the clock, not steps. Passing std::nullopt as the card
    // disarms the trigger.
    std::optional<json> armer_at(double t, std::optional<json> card = CARD)
    {
        clock.set_monotonic(t);
        return trigger.armer(card);
    }
    std::optional<json> scanner_at(double t, bool anticancer = true)
    {
        clock.set_monotonic(t);
        return trigger.scanner(anticancer);
    }

    // Static because a default argument, as in armer_at, cannot name a non-static member.
    static inline const json CARD = carte_scan({{"member_id", "TI:1"}});
    // Declared before the trigger, whose time source reads it, so that it is built first and
    // destroyed last.
    core::ManualClock clock{0.0, 0.0};
    Declencheur trigger{SCAN_TTL_S, [this] { return clock.monotonic(); }};
};

TEST_F(DeclencheurTest, ArmedCardIsDeliveredOncePerPatientAndComesBackWhenThePatientIsReadAgain)
{
    // Arming returns nothing while no scan has come, and the card once one has. A scan returns the
    // card only at the moment it delivers it.
    EXPECT_EQ(armer_at(0), std::nullopt);
    EXPECT_EQ(scanner_at(100, false), std::nullopt) << "a box off the list changes nothing";
    EXPECT_EQ(scanner_at(100), CARD);
    EXPECT_EQ(scanner_at(110), std::nullopt);
    EXPECT_EQ(armer_at(200, carte_scan({{"member_id", "TI:2"}})), CARD) << "the delivered card, not the new one";

    trigger.oublier();
    EXPECT_EQ(armer_at(300), std::nullopt) << "the next patient is armed again";
    EXPECT_EQ(scanner_at(301), CARD);
}

TEST_F(DeclencheurTest, EarlyScanDeliversWhenArmedWithinTheTimeToLive)
{
    EXPECT_EQ(scanner_at(0), std::nullopt);
    // Here the scan came first, so arming itself makes the delivery, 5 seconds later.
    EXPECT_EQ(armer_at(5), CARD);
    EXPECT_EQ(scanner_at(6), std::nullopt) << "already delivered";

    trigger.oublier();
    EXPECT_EQ(scanner_at(1000), std::nullopt);
    EXPECT_EQ(armer_at(1600), CARD) << "exactly the time-to-live later still delivers";

    trigger.oublier();
    EXPECT_EQ(scanner_at(2000), std::nullopt);
    // 601 seconds after the scan at 2000 is past the limit, where 600 was not. The card stays
    // armed from 2601, and the scan at 2700 finds it 99 seconds old.
    EXPECT_EQ(armer_at(2601), std::nullopt) << "a stale early scan only arms";
    EXPECT_EQ(scanner_at(2700), CARD);
}

TEST_F(DeclencheurTest, StaleArmedCardIsDroppedAndTheScanCountsAsEarly)
{
    EXPECT_EQ(armer_at(0), std::nullopt);
    EXPECT_EQ(scanner_at(600), CARD) << "a card armed exactly the time-to-live before is delivered";

    trigger.oublier();
    EXPECT_EQ(armer_at(1000), std::nullopt);
    // The card is 600.5 seconds old: it is discarded and the scan is kept as an early one.
    EXPECT_EQ(scanner_at(1600.5), std::nullopt);
    EXPECT_EQ(scanner_at(1601), std::nullopt) << "the stale card was dropped";
    // The new card meets the early scans of about 100 seconds before and is delivered on arming.
    EXPECT_EQ(armer_at(1700), CARD);
}

TEST_F(DeclencheurTest, DisarmingKeepsTheEarlyScanAndTheDelivery)
{
    EXPECT_EQ(armer_at(0), std::nullopt);
    // Had the card stayed armed, the scan at 2 would have delivered it.
    EXPECT_EQ(armer_at(1, std::nullopt), std::nullopt);
    EXPECT_EQ(scanner_at(2), std::nullopt) << "nothing armed: recorded as an early scan";
    EXPECT_EQ(armer_at(3), CARD);
    // Returns nothing although a card was delivered, but the delivery is kept, as the next call
    // shows.
    EXPECT_EQ(armer_at(4, std::nullopt), std::nullopt);
    EXPECT_EQ(armer_at(5, carte_scan()), CARD) << "the delivery survives a disarm";
}

} // namespace
} // namespace velmora::rarazuvuv
