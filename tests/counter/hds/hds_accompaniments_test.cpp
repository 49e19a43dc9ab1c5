// Accompaniment cycles: the interview key of a category, the arbitration of the accompaniment items against
// the cycle states, the check (exact body with the remembered `entretiens` block, fail-open paths, the record
// designated by the server's resolution) and the two providers of the patient on screen, against the fake
// health-data server.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/http.h"
#include "counter/hds/hds_accompaniments.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_resolution.h"
#include "platform/win_error.h"
#include "support/fake_hds_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace hds_accompaniments_test {

namespace fs = std::filesystem;
using identity::FingerprintAlias;
using nlohmann::json;
using spdlog::level::warn;
using velmora::testing::FakeHdsServer;
using testing::HDS_ROUTE_ACCOMP_CHECK;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// Loopback port where no server is expected, so a connection fails at once. It is the main address
// of every client made here and the health-data address of the unreachable one.
constexpr const char* CLOSED_BASE_URL = "http://127.0.0.1:1";
// Two fingerprints of 64 characters that differ throughout, so a request body or a log line shows
// plainly which record it names.
const std::string PATIENT(64, 'a');
const std::string OTHER_FILE(64, 'b');

// The defaults give an accompaniment item that is not billed, the case the flag alone would keep.
json item(const std::string& category, bool billed = false, const std::string& label = "Accompagnement")
{
    return {{"category", category}, {"label", label}, {"act_billed_recently", billed}};
}

// Keeps the order of the items, so the comparisons also check that arbitration does not reorder
// them.
std::vector<std::string> categories_of(const std::vector<json>& items)
{
    std::vector<std::string> categories;
    for (const auto& kept : items) {
        categories.push_back(kept.at("category").get<std::string>());
    }
    return categories;
}

// Holds the cases the label lookup must handle: a theme listed twice, where the later label is the
// one expected, an item without a theme, and a theme no state mentions. Any key but `avk` throws,
// which stands for an accompaniment without an evaluation list.
std::vector<EvalItem> catalogue(const std::string& key)
{
    if (key != "avk") {
        throw std::out_of_range("no evaluation list");
    }
    return {{"Connaît la cible INR", "observance"}, {"Sans thème", std::nullopt}, {"Oublis de prise", "observance"},
            {"Signes hémorragiques", "securite"}, {"Alimentation", "alimentation"}};
}

class HdsAccompanimentsTest : public ::testing::Test {
protected:
    std::shared_ptr<HdsClient> client(bool with_key = true, std::string hds_base_url = {})
    {
        // Without a key the path names a file that is not written, so the client finds nothing to
        // read there.
        const fs::path key_file = fs::path(dir.path().toStdString()) / (with_key ? "key.txt" : "absent.txt");
        if (with_key) {
            std::ofstream(key_file, std::ios::binary) << hds.api_key();
        }
        auto made = HdsClient::create(std::make_shared<core::HttpClient>(),
            HdsClientOptions{
                .hds_base_url = hds_base_url.empty() ? hds.base_url() : hds_base_url,
                .main_base_url = CLOSED_BASE_URL,
                .key_file = key_file,
                .station = [] { return HdsStation{.num_pharma = "750123", .pharmacy_id = "ph-42", .num_comptoir = 4}; },
                .bind_protection = []() -> std::shared_ptr<const platform::MachineProtection> {
                    // Binding the machine protection fails on purpose, with the Windows code for a
                    // module not found. The client still has to take its key from the plain text
                    // file, as the X-Api-Key check shows.
                    throw platform::WinError(126, "crypt32 introuvable");
                },
                .runner = inline_hds_runner(),
            });
        made->api_key(); // the key lookup's own lines stay out of the tests' captures
        return made;
    }

    // The sources capture the fixture, so changing `on_screen` or `pharmacist_says_yes` later
    // affects objects already made. All of them share one `resolutions`, so a record designated
    // through one is known to the others.
    std::unique_ptr<HdsAccompaniments> make(std::shared_ptr<HdsClient> hds_client,
                                            double gui_budget_seconds = GUI_LOOKUP_BUDGET_SECONDS)
    {
        return std::make_unique<HdsAccompaniments>(std::move(hds_client), resolutions,
            AccompanimentSources{
                .current_ref = [this] { return on_screen; },
                .current_aliases = [] { return std::vector<FingerprintAlias>{{"nom", std::string(64, 'c')}}; },
                .eval_items = catalogue,
                .ask = [this](const json&) {
                    // Counting the calls lets a test prove that no question was put, which the
                    // returned states alone would not show.
                    ++questions;
                    return pharmacist_says_yes;
                },
                .gui_lookup_budget_seconds = gui_budget_seconds,
            });
    }

    // Gives the bodies as parsed JSON, for tests that look at single fields. The test of the exact
    // text reads `hds.requests` instead.
    std::vector<json> check_bodies() const { return hds.bodies(HDS_ROUTE_ACCOMP_CHECK); }

    QTemporaryDir dir;
    FakeHdsServer hds;
    std::shared_ptr<ResolutionMemory> resolutions = std::make_shared<ResolutionMemory>();
    std::optional<std::string> on_screen = PATIENT;
    int questions = 0;
    bool pharmacist_says_yes = true;
    // Must stay the last member: its initializer calls `client()` and `make()`, which use `dir`,
    // `hds` and `resolutions`. Being last, it is also destroyed before them.
    std::unique_ptr<HdsAccompaniments> accompaniments = make(client());
};

TEST(AccompKeyFromCategory, DropsThePrefixLengthLowerCasesAndTheBillingLevelSuffixes)
{
    // The first seven characters go whatever they are, so `XXXXXXXAOD` gives `aod`, and `ACCOMP`,
    // with six, gives an empty key. Suffix removal does not start over: `x_lc_autres` loses
    // `_autres`, and the `_lc` this uncovers stays. A null category gives an empty key instead of
    // an error.
    const std::vector<std::pair<json, std::string>> cases = {
        {"ACCOMP_AVK", "avk"},
        {"ACCOMP_ANTICANCER_LC", "anticancer"},
        {"ACCOMP_ANTICANCER_AUTRES", "anticancer"},
        {"ACCOMP_X_LC_AUTRES", "x_lc"},
        {"XXXXXXXAOD", "aod"},
        {"ACCOMP", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [category, key] : cases) {
        EXPECT_EQ(accomp_key_from_category(category), key) << category.dump();
    }
}

TEST(ArbitrateAccompaniments, EachStateDecidesItsItemAndTheRestPassesUnchanged)
{
    struct Case {
        const char* what;
        json item;
        std::optional<json> state; // of "avk"
        std::optional<std::string> label; // nothing: the item is dropped
    };
    // A state outranks the billed flag both ways: a billed item stays when its cycle is due, and
    // an unbilled one goes when it is not. A completed cycle that is not renewable goes even with
    // `due` true. The step is added to the label only when `next_step` is known, and with no label
    // to start from the text begins at the dash, without a leading space.
    const std::vector<Case> cases = {
        {"other card, billed flag ignored", item("VACCINE_GRIPPE", true, "Grippe"), std::nullopt, "Grippe"},
        {"no state, not billed", item("ACCOMP_AVK"), std::nullopt, "Accompagnement"},
        {"no state, billed", item("ACCOMP_AVK", true), std::nullopt, std::nullopt},
        {"closed, not renewable", item("ACCOMP_AVK"), json{{"status", "completed"}, {"renewable", false}, {"due", true}},
         std::nullopt},
        {"closed, renewable and due", item("ACCOMP_AVK", true),
         json{{"status", "completed"}, {"renewable", true}, {"due", true}, {"next_step", 1}, {"n_steps", 3}},
         "Accompagnement — entretien 1/3 à programmer"},
        {"not due, not billed", item("ACCOMP_AVK"), json{{"status", "open"}, {"due", false}}, std::nullopt},
        {"due without next step", item("ACCOMP_AVK"), json{{"due", true}, {"n_steps", 3}}, "Accompagnement"},
        {"due without label", json{{"category", "ACCOMP_AVK"}}, json{{"due", true}, {"next_step", 2}, {"n_steps", 3}},
         "— entretien 2/3 à programmer"},
    };
    for (const auto& c : cases) {
        std::map<std::string, json> states;
        if (c.state) {
            // `avk` is the key that `ACCOMP_AVK` reduces to. With no state the map stays empty,
            // and the flag decides.
            states["avk"] = *c.state;
        }
        const std::vector<json> input{c.item};
        const auto kept = arbitrate_accompaniments(input, states);
        if (!c.label) {
            EXPECT_TRUE(kept.empty()) << c.what;
            // A dropped item leaves nothing to index, so the label checks below must be skipped.
            continue;
        }
        ASSERT_EQ(kept.size(), 1U) << c.what;
        EXPECT_EQ(kept[0].at("label"), *c.label) << c.what;
        // The label is rewritten on a copy; the caller's item must keep its own.
        EXPECT_EQ(input[0], c.item) << c.what;
    }

    const auto relabelled = arbitrate_accompaniments(
        {item("ACCOMP_AVK")}, {{"avk", {{"due", true}, {"next_step", 2}, {"n_steps", 3}}}});
    // The step is also copied into the item as a number, so a reader need not parse it out of the
    // label.
    EXPECT_EQ(relabelled.at(0).at("next_step"), 2);
}

TEST_F(HdsAccompanimentsTest, CheckBodyCarriesTheBlockOfThePatientLastRead)
{
    // One block is remembered, together with the fingerprint it was read for, and it is sent only
    // in a check on that same fingerprint.
    accompaniments->set_lgo_seances(PATIENT, {{"opioides", {{"date", "2024-02-01"}}}});
    const std::vector<FingerprintAlias> aliases{{"nir", std::string(64, 'd')}};
    accompaniments->check(PATIENT, std::vector<std::string>{"avk"}, aliases);

    // Reading another patient replaces the block, so the next check on PATIENT sends null and not
    // the earlier sessions.
    accompaniments->set_lgo_seances(OTHER_FILE, json::object());
    accompaniments->check(PATIENT);
    // Here the fingerprint matches but the block is an array, not an object, and it too goes out
    // as null.
    accompaniments->set_lgo_seances(PATIENT, json::array({1}));
    accompaniments->check(PATIENT);

    const auto sent = hds.requests(HDS_ROUTE_ACCOMP_CHECK);
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].header("X-Api-Key"), hds.api_key());
    // Compared as text, so key order and the space after each colon and comma count as well. The
    // alias pair becomes `genre` and `hash`.
    EXPECT_EQ(sent[0].body, R"({"num_pharma": "750123", "patient_ref": ")" + PATIENT
        + R"(", "interview_keys": ["avk"], "ref_aliases": [{"genre": "nir", "hash": ")" + std::string(64, 'd')
        + R"("}], "seances_lgo": {"opioides": {"date": "2024-02-01"}}, "source": "wp"})");
    // Arguments left out are sent as explicit nulls; their keys do not disappear from the body.
    EXPECT_EQ(sent[1].body, R"({"num_pharma": "750123", "patient_ref": ")" + PATIENT
        + R"(", "interview_keys": null, "ref_aliases": null, "seances_lgo": null, "source": "wp"})");
    EXPECT_TRUE(json::parse(sent[2].body).at("seances_lgo").is_null());
}

TEST_F(HdsAccompanimentsTest, ArbitrationAsksOnceForTheKeysOfTheItemsAndFollowsTheirStates)
{
    // `avk` appears twice with opposite answers, and the later state must win: due, step 2 of 3.
    // No state is given for `aod` or `asthme`, which leaves these two to the flag.
    hds.answer_json(HDS_ROUTE_ACCOMP_CHECK, {{"accompaniments",
        {{{"interview_key", "anticancer"}, {"status", "open"}, {"due", false}},
         {{"interview_key", "avk"}, {"status", "open"}, {"due", false}},
         {{"interview_key", "avk"}, {"due", true}, {"next_step", 2}, {"n_steps", 3}}}}});

    const auto kept = accompaniments->apply_accompaniment_cycle(
        {item("ACCOMP_ANTICANCER_LC"), item("VACCINE_GRIPPE", true), item("ACCOMP_AVK", true),
         item("ACCOMP_AOD", true), item("ACCOMP_ASTHME"), item("ACCOMP_ANTICANCER_AUTRES")},
        PATIENT);

    // Both anticancer items fall to the one state that is not due, and the billed `aod` falls to
    // the flag. The billed vaccine stays, because once a check is made the flag no longer touches
    // items of other kinds.
    EXPECT_EQ(categories_of(kept), (std::vector<std::string>{"VACCINE_GRIPPE", "ACCOMP_AVK", "ACCOMP_ASTHME"}));
    EXPECT_EQ(kept[1].at("label"), "Accompagnement — entretien 2/3 à programmer");
    const auto bodies = check_bodies();
    ASSERT_EQ(bodies.size(), 1U);
    // Five accompaniment items give four keys, since the two anticancer categories reduce to the
    // same one. The keys are sent sorted, not in the order of the items.
    EXPECT_EQ(bodies[0].at("interview_keys"), json::parse(R"(["anticancer", "aod", "asthme", "avk"])"));
}

TEST_F(HdsAccompanimentsTest, WithoutKeyFingerprintOrAccompanimentItemTheFlagDecides)
{
    const std::vector<json> items{item("ACCOMP_AVK", true), item("VACCINE_GRIPPE", true), item("ACCOMP_AOD")};
    const auto keyless = make(client(false));
    // No key: no state known, so the flag decides the accompaniment items and the others pass.
    EXPECT_EQ(categories_of(keyless->apply_accompaniment_cycle(items, PATIENT)),
        (std::vector<std::string>{"VACCINE_GRIPPE", "ACCOMP_AOD"}));
    // No fingerprint, or no accompaniment item: the flag alone, on every item.
    EXPECT_EQ(categories_of(accompaniments->apply_accompaniment_cycle(items, "")),
        std::vector<std::string>{"ACCOMP_AOD"});
    // Neither category is an accompaniment, so there is nothing to ask the server and the billed
    // vaccine is dropped, unlike in the keyless case above.
    EXPECT_EQ(categories_of(accompaniments->apply_accompaniment_cycle({item("VACCINE_GRIPPE", true), item("X")}, PATIENT)),
        std::vector<std::string>{"X"});
    EXPECT_TRUE(keyless->check(PATIENT).empty());
    // None of the four calls above reached the server, so each of these conditions is tested
    // before a request is made.
    EXPECT_EQ(hds.request_count(), 0U);
}

TEST_F(HdsAccompanimentsTest, FailedChecksGiveAnEmptyListAndOnlyErrorsAreLogged)
{
    // With no usable state the flag must drop the billed `avk` and keep `aod`, so one expected
    // list serves every failure below.
    const std::vector<json> items{item("ACCOMP_AVK", true), item("ACCOMP_AOD")};
    const auto unreachable = make(client(true, CLOSED_BASE_URL));
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool warned;
    };
    // The 500 answer carries a valid state with `avk` due. If its body were read, the billed `avk`
    // would be kept, so the result proves that the HTTP status is checked first. An HTTP error or
    // a missing list stays silent; a body of the wrong form gives a warning.
    const std::vector<Case> cases = {
        {"server error", ScriptedAnswer::json({{"accompaniments", {{{"interview_key", "avk"}, {"due", true}}}}}, 500),
         false},
        {"no accompaniments", ScriptedAnswer::json({{"resolution", json::object()}}), false},
        {"not JSON", ScriptedAnswer::text("<html>"), true},
        {"a state that is not an object", ScriptedAnswer::json({{"accompaniments", {"avk"}}}), true},
        {"accompaniments not a list", ScriptedAnswer::json({{"accompaniments", {{"avk", 1}}}}), true},
    };
    for (const auto& c : cases) {
        hds.answer(HDS_ROUTE_ACCOMP_CHECK, c.answer);
        // A new capture on each turn, so the counts below belong to this case alone.
        const LogCapture log{HDS_LOGGER};
        EXPECT_EQ(categories_of(accompaniments->apply_accompaniment_cycle(items, PATIENT)),
            std::vector<std::string>{"ACCOMP_AOD"}) << c.what;
        EXPECT_EQ(log.messages_starting(warn, "[HDS] check accompagnement indisponible : ").size(), c.warned ? 1U : 0U)
            << c.what;
        // Counts lines of every level, so a quiet case must write nothing at all and a warned one
        // nothing beyond its warning.
        EXPECT_EQ(log.lines().size(), c.warned ? 1U : 0U) << c.what;
    }

    const LogCapture log{HDS_LOGGER};
    // A refused connection is also caught and gives an empty list, with one warning that must not
    // name the patient's fingerprint.
    EXPECT_TRUE(unreachable->check(PATIENT, std::vector<std::string>{"avk"}).empty());
    ASSERT_EQ(log.messages(warn).size(), 1U);
    EXPECT_EQ(log.messages(warn)[0].find(PATIENT), std::string::npos);
}

TEST_F(HdsAccompanimentsTest, AutomaticDesignationIsRememberedAndUsedByTheNextCheck)
{
    // In `auto` mode the server has already chosen the record, so its states are used as they
    // come, with no question and no second read.
    hds.queue_answer(HDS_ROUTE_ACCOMP_CHECK, ScriptedAnswer::json({
        {"accompaniments", {{{"interview_key", "avk"}, {"due", true}}}},
        {"resolution", {{"mode", "auto"}, {"patient_ref", OTHER_FILE}, {"genre", "nir"}}},
    }));

    const auto states = accompaniments->check(PATIENT, std::vector<std::string>{"avk"});
    // Same argument as before, but the body must now name OTHER_FILE: the check replaces the
    // fingerprint by the one held in `resolutions`.
    accompaniments->check(PATIENT, std::vector<std::string>{"avk"});

    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states[0].at("interview_key"), "avk");
    EXPECT_EQ(resolutions->canonical_ref(PATIENT), OTHER_FILE);
    const auto bodies = check_bodies();
    // Two checks, two requests: the designation did not cause an extra read.
    ASSERT_EQ(bodies.size(), 2U);
    EXPECT_EQ(bodies[0].at("patient_ref"), PATIENT);
    EXPECT_EQ(bodies[1].at("patient_ref"), OTHER_FILE);
    EXPECT_EQ(questions, 0);
}

TEST_F(HdsAccompanimentsTest, ConfirmedFileIsReadAgainWithoutAliasesAndOnlyTheGuiPathAsks)
{
    const json proposal = {
        {"accompaniments", json::array()},
        {"resolution", {{"mode", "confirmation"}, {"patient_ref", OTHER_FILE}, {"genre", "phon"},
                        {"patient", {{"nom", "DUPONT"}, {"prenom", "Marie"}}}}},
    };
    const std::vector<FingerprintAlias> aliases{{"phon", std::string(64, 'e')}};
    const LogCapture log{HDS_LOGGER};

    hds.queue_answer(HDS_ROUTE_ACCOMP_CHECK, ScriptedAnswer::json(proposal));
    // With the last argument false, a proposal is neither asked about nor remembered, and the list
    // stays empty. That leaves the next check free to meet the same proposal as if for the first
    // time.
    EXPECT_TRUE(accompaniments->check(PATIENT, std::vector<std::string>{"avk"}, aliases, false).empty());
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(resolutions->contains(PATIENT));

    // Two answers are queued because a confirmed check makes two requests: one that receives the
    // proposal, and one that reads the confirmed record.
    hds.queue_answer(HDS_ROUTE_ACCOMP_CHECK, ScriptedAnswer::json(proposal));
    hds.queue_answer(HDS_ROUTE_ACCOMP_CHECK,
        ScriptedAnswer::json({{"accompaniments", {{{"interview_key", "avk"}, {"current_step", 2}}}}}));
    const auto states = accompaniments->check(PATIENT, std::vector<std::string>{"avk"}, aliases, true);

    EXPECT_EQ(questions, 1);
    ASSERT_EQ(states.size(), 1U);
    // This state exists only in the second answer, so the caller gets the confirmed record's
    // states and not the empty list that came with the proposal.
    EXPECT_EQ(states[0].at("current_step"), 2);
    const auto bodies = check_bodies();
    // One request from the silent check and two from the confirmed one. The last names the
    // confirmed record, so it needs no aliases, but it must keep the interview keys asked for.
    ASSERT_EQ(bodies.size(), 3U);
    EXPECT_EQ(bodies[2].at("patient_ref"), OTHER_FILE);
    EXPECT_TRUE(bodies[2].at("ref_aliases").is_null());
    EXPECT_EQ(bodies[2].at("interview_keys"), json::array({"avk"}));
    // The capture was opened before both checks, so neither the silent path nor the confirmed one
    // may log a name or a fingerprint.
    for (const auto& line : log.lines()) {
        for (const std::string& secret : {std::string("DUPONT"), std::string("Marie"), PATIENT, OTHER_FILE}) {
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
        }
    }
}

TEST_F(HdsAccompanimentsTest, ProvidersReadThePatientOnScreen)
{
    // The same answer serves all the lookups below. It lists `aod` first, so a provider that took
    // the first state instead of the one with its key would fail.
    hds.answer_json(HDS_ROUTE_ACCOMP_CHECK, {{"accompaniments",
        {{{"interview_key", "aod"}, {"eval_gaps", {"x"}}},
         {{"interview_key", "avk"}, {"next_step", 2}, {"eval_gaps", {"observance", "securite"}}},
         {{"interview_key", "anticancer"}, {"eval_gaps", {"observance"}}}}}});

    EXPECT_EQ(accompaniments->cycle_provider("avk").at("next_step"), 2);
    EXPECT_EQ(accompaniments->cycle_provider("asthme"), json::object());
    // `observance` has two catalogue items and takes the label of the later one. `alimentation` is
    // in the catalogue but not among the gaps, so it gets no label.
    EXPECT_EQ(accompaniments->gaps_provider("avk"),
        (GapsAnswer{.gaps = {"observance", "securite"},
                    .labels = {{"observance", "Oublis de prise"}, {"securite", "Signes hémorragiques"}}}));
    // The catalogue throws for this key. The gaps are still returned, only without labels.
    EXPECT_EQ(accompaniments->gaps_provider("anticancer"), (GapsAnswer{.gaps = {"observance"}, .labels = {}}));
    EXPECT_EQ(accompaniments->gaps_provider("asthme"), GapsAnswer{});

    const auto bodies = check_bodies();
    // Five provider calls, five requests: no answer is reused between them, even for the same key.
    ASSERT_EQ(bodies.size(), 5U);
    EXPECT_EQ(bodies[0].at("interview_keys"), json::array({"avk"}));
    // The providers take no aliases from their caller; these come from the `current_aliases`
    // source.
    EXPECT_EQ(bodies[0].at("ref_aliases").at(0).at("genre"), "nom");

    hds.clear_requests();
    // The fingerprint is read at each call, so an object already made sees that no patient is on
    // screen and returns empty answers without a request.
    on_screen.reset();
    EXPECT_EQ(accompaniments->cycle_provider("avk"), json::object());
    EXPECT_EQ(accompaniments->gaps_provider("avk"), GapsAnswer{});
    EXPECT_EQ(hds.request_count(), 0U);
}

TEST_F(HdsAccompanimentsTest, TheGuiLookupsShareOneShortBudgetAgainstAServerThatTrickles)
{
    // The first check answers late with a record to confirm; the second trickles a byte every 100 ms, which no
    // read time-out would ever end. Each check alone would be held to its own 2.5 s.
    constexpr double BUDGET = 0.8;
    // The late first answer uses about 0.3 s of the 0.8 s, which leaves some 0.5 s for the second
    // read. At one byte every 100 ms, its 4000 characters of padding alone would take 400 s.
    const auto gui = make(client(), BUDGET);
    hds.queue_answer(HDS_ROUTE_ACCOMP_CHECK,
        ScriptedAnswer::json({{"accompaniments", json::array()},
                              {"resolution", {{"mode", "confirmation"}, {"patient_ref", OTHER_FILE}, {"genre", "nom"},
                                              {"patient", {{"nom", "DUPONT"}, {"prenom", "Marie"}}}}}})
            .delayed_by(std::chrono::milliseconds(300)));
    hds.queue_answer(HDS_ROUTE_ACCOMP_CHECK,
        ScriptedAnswer::json({{"accompaniments", {{{"interview_key", "avk"}, {"padding", std::string(4000, 'x')}}}}})
            .trickling(std::chrono::milliseconds(100)));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(gui->cycle_provider("avk"), json::object());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The question and the second request prove that the first answer arrived in time and was
    // confirmed, so the budget ran out during the second read.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(hds.requests(HDS_ROUTE_ACCOMP_CHECK).size(), 2U);
    // The margin allows for a slow machine, yet the bound of 1.6 s stays under the 2.5 s a single
    // check may take, so a fresh allowance for the second check would fail here.
    EXPECT_LT(waited, BUDGET + 0.8);
}

} // namespace
} // namespace velmora::counter
