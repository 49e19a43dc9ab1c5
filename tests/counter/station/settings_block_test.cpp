// The settings block applied step by step to the running state: non-object blocks, the empty block, every clamp,
// the switches with their log lines and hub signals, the interview group, the tunables, the selection defaults,
// the ticket branding with its closing line, and a bad idle delay that no longer stops the rest of the block.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/values.h"
#include "infra/tls_client.h"
#include "counter/model/checkup_qr.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_block.h"
#include "settings/config_util.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace settings_block_test {

using nlohmann::json;
using velmora::testing::LogCapture;

// Turns every hub signal into text in one shared list, so that a test can check the order between
// different signals and also that none was sent.
class RecordingSignals final : public SettingsBlockSignals {
public:
    void ovela_visibility_changed(bool visible) override { events.push_back("ovela=" + core::py_bool(visible)); }
    void conseil_visibility_changed(bool visible) override { events.push_back("conseil=" + core::py_bool(visible)); }
    void entretien_visibility_changed(bool visible) override
    {
        events.push_back("entretien=" + core::py_bool(visible));
    }
    void trevalix_flags_changed(const nlohmann::ordered_json& flags) override
    {
        events.push_back("trevalix=" + flags.dump());
    }

    std::vector<std::string> events;
};

// An https address is accepted; the MoovCare test serves the same one with plain http to see it
// refused.
constexpr const char* MOOVCARE_OK = "https://moovcare.example/qr";

class SettingsBlockTest : public ::testing::Test {
protected:
    // The state has to exist before the targets, which refer to it. The callbacks write into the
    // fixture's lists, and the renewal switch records its two actions in one list so that their
    // order can be compared.
    SettingsBlockTest()
    {
        StationStart start;
        start.ticket_branding = json::object();
        state = std::make_unique<StationState>(start, make_endpoints("http://main.test", "http://hds.test"));
        targets = std::make_unique<SettingsBlockTargets>(SettingsBlockTargets{
            .state = *state,
            .moovcare = moovcare,
            .tls = &tls,
            .renewal = RenewalSwitch{.set_actif = [this](bool on) { renewal.push_back(on ? "open" : "close"); },
                                     .ecoute_douchette = [this] { renewal.emplace_back("listen"); }},
            .noter_poll_reussi = [this](const nlohmann::ordered_json& block) { recorded.push_back(block); },
        });
    }

    // With with_ui false a null hub is passed. The settings must still be applied, only without
    // signals.
    void apply(const json& block, bool with_ui = true)
    {
        apply_settings_notification(block, *targets, with_ui ? &signals : nullptr);
    }

    std::vector<std::string> info_lines() const { return log.messages(spdlog::level::info); }

    // Declared before the TLS client, whose pin file lives in this folder, so the folder is
    // removed only after the client is destroyed.
    QTemporaryDir dir;
    // The detached job is dropped and never run, so no background work starts during these tests.
    MoovCareGlue moovcare{{.start_detached = [](std::string, std::function<void()>) {}}};
    infra::TlsClient tls{std::make_shared<core::ManualClock>(),
                         std::filesystem::path(dir.path().toStdString()) / "tls_pins.json"};
    std::unique_ptr<StationState> state;
    std::unique_ptr<SettingsBlockTargets> targets;
    RecordingSignals signals;
    std::vector<std::string> renewal;
    std::vector<nlohmann::ordered_json> recorded;
    LogCapture log{APP_LOGGER_NAME};
};

TEST_F(SettingsBlockTest, ABlockThatIsNotAnObjectChangesNothingAndLogsNothing)
{
    // The text case holds the name of a real key, which shows that only an object is searched for
    // keys. Nothing at all happens for these blocks: not even the closing branding line is
    // written.
    for (const json& block : {json(nullptr), json::array({1}), json("ovela_enabled"), json(3)}) {
        apply(block);
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(renewal.empty());
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(signals.events.empty());
}

TEST_F(SettingsBlockTest, AnEmptyBlockOnlyClosesTheRenewalServiceAndEndsWithTheBrandingLine)
{
    // Gives MoovCare and the branding a value first. Without it, the checks that an empty block
    // leaves them alone would pass on values that were never set.
    apply({{"moovcare", {{"url", MOOVCARE_OK}}}, {"ticket_pharmacy_name", "Pharmacie d'Été"}});
    ASSERT_FALSE(moovcare.settings().empty());
    recorded.clear();
    renewal.clear();
    const auto before = log.lines().size();

    apply(json::object());
    // An absent renewal key counts as off even in an empty block, and the listening state is
    // updated after the switch, not before.
    EXPECT_EQ(renewal, (std::vector<std::string>{"close", "listen"}));
    // An empty block keeps MoovCare, whereas a non-empty block without its key switches it off, as
    // a later test shows.
    EXPECT_FALSE(moovcare.settings().empty());
    EXPECT_FALSE(state->moovcare().empty());
    EXPECT_TRUE(recorded.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), before + 1);
    // The name is quoted as Python would quote it, with double quotes because it contains an
    // apostrophe. The QR switch was never served, hence None.
    EXPECT_EQ(lines.back().text, R"([SETTINGS] ticket branding synced: name="Pharmacie d'Été" qr_enabled=None)");
}

// The expected values are those in force after the block, not just those it carries: the cases run
// in order on one state, so a row may expect a value set by an earlier one.
struct FollowupCase {
    json block;
    long long days;
    long long block_days;
};

TEST_F(SettingsBlockTest, FollowUpDaysAreClampedAndAnUnreadableDayCountChangesNeither)
{
    // The first row leaves the block days at their starting 180. Follow-up days are held between 1
    // and 400 and block days between 1 and 730, with 12.7 cut to 12 and true read as 1. An
    // unreadable "abc" for the first also stops the valid 10 beside it, so 90 remains, whereas an
    // unreadable "x" for the second still lets 45 through. Null keeps the current value.
    const std::vector<FollowupCase> cases{
        {{{"bilan_results_followup_days", 0}}, 1, 180},
        {{{"bilan_results_followup_days", 1000}, {"bilan_results_followup_block_days", 0}}, 400, 1},
        {{{"bilan_results_followup_days", 12.7}, {"bilan_results_followup_block_days", 731}}, 12, 730},
        {{{"bilan_results_followup_days", "30"}}, 30, 730},
        {{{"bilan_results_followup_days", true}, {"bilan_results_followup_block_days", "90"}}, 1, 90},
        {{{"bilan_results_followup_days", "abc"}, {"bilan_results_followup_block_days", 10}}, 1, 90},
        {{{"bilan_results_followup_days", 45}, {"bilan_results_followup_block_days", "x"}}, 45, 90},
        {{{"bilan_results_followup_days", nullptr}}, 45, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block.dump());
        apply(c.block);
        EXPECT_EQ(state->checkup().followup_days(), c.days);
        EXPECT_EQ(state->checkup().followup_block_days(), c.block_days);
    }
    apply({{"bilan_results_followup_enabled", 1}});
        EXPECT_TRUE(state->checkup().followup_enabled());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] bilan_results_followup_enabled = ").back(),
              "[SETTINGS] bilan_results_followup_enabled = True");
}

TEST_F(SettingsBlockTest, AHandleSwitchLogsAndSignalsOnlyOnAChangeAndNeverWithoutTheHub)
{
    // The same value is served twice, but one signal and one log line are expected, since the
    // comparison is with the running value.
    apply({{"ovela_enabled", true}});
    apply({{"ovela_enabled", true}});
    // Without the hub, conseil is still switched on and logged; only its signal is left out.
    apply({{"conseil_enabled", "oui"}}, false);
    EXPECT_TRUE(state->ovela_enabled());
    EXPECT_TRUE(state->conseil_enabled());
    EXPECT_EQ(signals.events, (std::vector<std::string>{"ovela=True"}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] ovela_enabled").size(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] conseil_enabled = True").size(), 1U);
    // An absent key keeps the running value.
    apply({{"ticket_footer_message", "Merci"}});
    EXPECT_TRUE(state->ovela_enabled());
}

TEST_F(SettingsBlockTest, OneTrevalixFlagKeepsTheOthersAndTheSignalCarriesAllSix)
{
    // Sets one flag without a signal, so that the next block can show it surviving when a
    // different flag is served.
    apply({{"trevalix_qr_enabled", true}}, false);
    apply({{"trevalix_enabled", 1}});
    // The flags are compared as serialized text, so their order counts. The served 1 comes out as
    // true, and qr stays true from the previous block.
    const std::string expected = R"({"trevalix_enabled":true,"trevalix_alerts_enabled":false,)"
                                 R"("posologie_print_enabled":false,"trevalix_silent_enabled":false,)"
                                 R"("trevalix_shadow_alerts_enabled":false,"trevalix_qr_enabled":true})";
    EXPECT_EQ(state->trevalix_flags().dump(), expected);
    EXPECT_EQ(signals.events, (std::vector<std::string>{"trevalix=" + expected}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] trevalix = ").back(),
              "[SETTINGS] trevalix = {'trevalix_enabled': True, 'trevalix_alerts_enabled': False, "
              "'posologie_print_enabled': False, 'trevalix_silent_enabled': False, "
              "'trevalix_shadow_alerts_enabled': False, 'trevalix_qr_enabled': True}");
}

TEST_F(SettingsBlockTest, TheInterviewGroupLogsOnceAndSignalsOnlyWhenTheHandleVisibilityFlips)
{
    // The unknown key "autre" is dropped, and aod keeps its value because it was not served. Other
    // interviews remain on, so the handle stays visible: the change is logged but not signalled.
    apply({{"accompaniment_interviews_enabled", {{"avk", false}, {"autre", true}}}});
    const InterviewSwitches first = state->switches().interviews();
    EXPECT_FALSE(first.accompaniment_interviews_enabled.at("avk"));
    EXPECT_TRUE(first.accompaniment_interviews_enabled.at("aod"));
    EXPECT_EQ(first.accompaniment_interviews_enabled.count("autre"), 0U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] opioid="),
              (std::vector<std::string>{"[SETTINGS] opioid=True, femme enceinte=True, accompagnement={'avk': False, "
                                        "'aod': True, 'asthme': True, 'anticancer': True}, orthèse genou=False, "
                                        "MAD=False"}));
    EXPECT_TRUE(signals.events.empty());

    // With avk already off, this switches off the opioid, pregnancy and three remaining
    // accompaniment interviews. Nothing is left to show, so the handle disappears. Switching on
    // mad_enabled alone is then enough to bring it back.
    apply({{"opioid_interview_enabled", false},
           {"pregnancy_interview_enabled", 0},
           {"accompaniment_interviews_enabled", {{"aod", false}, {"asthme", false}, {"anticancer", false}}}});
    EXPECT_EQ(signals.events, (std::vector<std::string>{"entretien=False"}));
    apply({{"mad_enabled", true}});
    EXPECT_EQ(signals.events, (std::vector<std::string>{"entretien=False", "entretien=True"}));
}

TEST_F(SettingsBlockTest, ABlankKneeLinkKeepsThePreviousOneWhileABlankHomeCareLinkClearsIt)
{
    // The knee link is served with blanks around it and stored without them. After trimming, "   "
    // is an empty link, which the knee setting ignores and the home-care setting accepts as a
    // removal.
    apply({{"orthese_genou_url", " https://genou.example "}, {"mad_url", "https://mad.example"}});
    apply({{"orthese_genou_url", "   "}, {"mad_url", "   "}});
    EXPECT_EQ(state->orthese_genou_url(), "https://genou.example");
    EXPECT_EQ(state->mad_url(), "");
    // Links are neither compared nor logged.
    EXPECT_TRUE(log.messages_starting(spdlog::level::info, "[SETTINGS] opioid=").empty());
}

struct IdleCase {
    json value;
    double expected;
};

TEST_F(SettingsBlockTest, TheIdleDelayIsClampedAndLoggedAtEveryBlockThatCarriesIt)
{
    // The delay is held between 3 and 15 seconds: 1 becomes 3.0 and 60 becomes 15.0. A number
    // given as text is read, and null keeps the 7.0 set just before it.
    const std::vector<IdleCase> cases{{1, 3.0}, {60, 15.0}, {"7", 7.0}, {nullptr, 7.0}, {8.25, 8.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        apply({{"analysis_idle_seconds", c.value}});
        EXPECT_DOUBLE_EQ(state->analysis_idle().get(), c.expected);
    }
    // Five blocks give four lines, because null is not logged. The value 8.25 is stored exactly
    // but printed with one decimal as 8.2: it lies midway between two decimals and rounds to the
    // even one.
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] analysis_idle_seconds = "),
              (std::vector<std::string>{"[SETTINGS] analysis_idle_seconds = 3.0", "[SETTINGS] analysis_idle_seconds = 15.0",
                                        "[SETTINGS] analysis_idle_seconds = 7.0", "[SETTINGS] analysis_idle_seconds = 8.2"}));
}

TEST_F(SettingsBlockTest, AnUnreadableIdleDelayIsReportedAndTheRestOfTheBlockStillApplies)
{
    // The bad value shares its block with settings of several other groups, so each check below
    // shows that one more group was still applied after it.
    apply({{"analysis_idle_seconds", "abc"},
           {"ovela_enabled", true},
           {"time_display", 45},
           {"eligibility_timeout_seconds", 12},
           {"ticket_pharmacy_name", "Pharmacie du Port"}});
    EXPECT_TRUE(state->ovela_enabled());
    // Nothing had changed the delay before, so keeping the current value means keeping the
    // default, which the warning prints as 7.0 s.
    EXPECT_DOUBLE_EQ(state->analysis_idle().get(), ANALYSIS_IDLE_SECONDS_DEFAULT);
    EXPECT_EQ(state->display().notif_display_ms(), 45000);
    EXPECT_DOUBLE_EQ(state->eligibility_timeout().seconds(), 12.0);
    EXPECT_EQ(state->ticket_branding().at("ticket_pharmacy_name"), "Pharmacie du Port");
    EXPECT_EQ(recorded.size(), 1U);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[SETTINGS] analysis_idle_seconds invalide (abc) — délai en cours conservé (7.0 s)"}));
    EXPECT_EQ(info_lines().back(), "[SETTINGS] ticket branding synced: name='Pharmacie du Port' qr_enabled=None");
}

struct TimeCase {
    json block;
    int display_ms;
    double timeout;
};

TEST_F(SettingsBlockTest, DisplayTimeAndEligibilityTimeOutAreClampedAndTheTimeOutMovesOnlyByAHundredth)
{
    // Display time is held between 5 and 90 seconds and stored in milliseconds, with 30.9 cut to
    // 30. The time-out is held between 4 and 60 seconds. A served 20.005 is less than a hundredth
    // away from 20.0, so it does not move it, and unreadable or null values keep what is in force.
    const std::vector<TimeCase> cases{
        {{{"time_display", 3}, {"eligibility_timeout_seconds", 2}}, 5000, 4.0},
        {{{"time_display", 200}, {"eligibility_timeout_seconds", 100}}, 90000, 60.0},
        {{{"time_display", 30.9}, {"eligibility_timeout_seconds", 20.0}}, 30000, 20.0},
        {{{"time_display", "abc"}, {"eligibility_timeout_seconds", 20.005}}, 30000, 20.0},
        {{{"time_display", nullptr}, {"eligibility_timeout_seconds", "abc"}}, 30000, 20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block.dump());
        apply(c.block);
        EXPECT_EQ(state->display().notif_display_ms(), c.display_ms);
        EXPECT_DOUBLE_EQ(state->eligibility_timeout().seconds(), c.timeout);
    }
    // Five blocks give three lines: the rows with "abc" and null change nothing and log nothing.
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] time_display = "),
              (std::vector<std::string>{"[SETTINGS] time_display = 5 s", "[SETTINGS] time_display = 90 s",
                                        "[SETTINGS] time_display = 30 s"}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] eligibility_timeout_seconds = "),
              (std::vector<std::string>{"[SETTINGS] eligibility_timeout_seconds = 4.0",
                                        "[SETTINGS] eligibility_timeout_seconds = 60.0",
                                        "[SETTINGS] eligibility_timeout_seconds = 20.0"}));
}

TEST_F(SettingsBlockTest, SelectionDefaultsChangeOnlyTheKeysServedAndAreHeldInTheRunningState)
{
    // An unknown key alone must leave the defaults untouched and unlogged, as if the group had not
    // been served.
    apply({{"selection_defaults", {{"autre", true}}}});
    EXPECT_EQ(state->selection_defaults(), SelectionDefaultsState{});
    EXPECT_TRUE(log.messages_starting(spdlog::level::info, "[SETTINGS] selection_defaults").empty());

    apply({{"selection_defaults", {{"eligibilites_dans_fenetre", true}}}});
    // Only the served key moved. The other three show the starting values, with eligibilites
    // already on and both conseils off.
    EXPECT_EQ(state->selection_defaults(),
              (SelectionDefaultsState{.eligibilites = true, .conseils_gratuits = false, .conseils_payants = false,
                                      .eligibilites_dans_fenetre = true}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] selection_defaults"),
              (std::vector<std::string>{"[SETTINGS] selection_defaults = {'eligibilites': True, 'conseils_gratuits': "
                                        "False, 'conseils_payants': False, 'eligibilites_dans_fenetre': True}"}));
}

TEST_F(SettingsBlockTest, MoovCareSwitchesOffWithoutAValidObjectInANonEmptyBlock)
{
    apply({{"moovcare", {{"url", MOOVCARE_OK}, {"title", "QR"}}}});
    EXPECT_EQ(state->moovcare().at("url"), MOOVCARE_OK);
    // An invalid address switches MoovCare off instead of keeping the earlier valid one, both in
    // the glue and in the running state.
    apply({{"moovcare", {{"url", "http://moovcare.example/qr"}}}});
    EXPECT_TRUE(moovcare.settings().empty());
    EXPECT_TRUE(state->moovcare().empty());
    apply({{"moovcare", {{"url", MOOVCARE_OK}}}});
    // This block has no moovcare key at all. Because it is not empty, the absence counts as a
    // switch-off, unlike most other settings, where an absent key keeps the running value.
    apply({{"ovela_enabled", false}});
    EXPECT_TRUE(state->moovcare().empty());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] moovcare = "),
              (std::vector<std::string>{"[SETTINGS] moovcare = actif", "[SETTINGS] moovcare = éteint",
                                        "[SETTINGS] moovcare = actif", "[SETTINGS] moovcare = éteint"}));
}

TEST_F(SettingsBlockTest, TlsRequirementScreenReadingModulesAndOtcFollowTheirKeys)
{
    apply({{"lan_tls_required", "1"}, {"lecture_ecran_enabled", false}, {"consultation_otc_enabled", true},
           {"modules", {{"substitutions", false}, {"eligibilites", true}}}});
    EXPECT_TRUE(tls.tls_exige());
    EXPECT_FALSE(state->lecture_ecran_actif());
    EXPECT_TRUE(state->consultation_otc_enabled());
    EXPECT_EQ(state->switches().modules(), (ModuleMap{{"eligibilites", true}, {"substitutions", false}}));

    // None of the switches above appear in this block, so the TLS requirement and the screen
    // reading setting must keep their values and log nothing more.
    apply({{"ticket_footer_message", "x"}});
    EXPECT_TRUE(tls.tls_exige());
    EXPECT_FALSE(state->lecture_ecran_actif());
    // An empty modules object replaces the whole map and leaves it empty, which differs from
    // leaving the key out.
    apply({{"modules", json::object()}, {"lan_tls_required", false}});
    EXPECT_TRUE(state->switches().modules().empty());
    EXPECT_FALSE(tls.tls_exige());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] lan_tls_required = "),
              (std::vector<std::string>{"[SETTINGS] lan_tls_required = True", "[SETTINGS] lan_tls_required = False"}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] lecture_ecran_enabled = "),
              (std::vector<std::string>{"[SETTINGS] lecture_ecran_enabled = False"}));
}

TEST_F(SettingsBlockTest, AgeRangesKeepValidPairsAndAMalformedListKeepsTheRangesInForce)
{
    // The pair 30 to 20 runs backwards and is dropped, while the valid one beside it is kept.
    apply({{"bilan_prevention_age_ranges", {{18, 25}, {30, 20}}}});
    EXPECT_EQ(state->checkup().age_ranges(), (AgeRanges{{18, 25}}));
    // An empty list and a list whose only pair is invalid both leave 18 to 25 in force, without a
    // warning. Only the entry with three numbers makes the list malformed, so one warning is
    // expected from these three blocks.
    apply({{"bilan_prevention_age_ranges", json::array()}});
    apply({{"bilan_prevention_age_ranges", {{30, 20}}}});
    apply({{"bilan_prevention_age_ranges", {{1, 2, 3}}}});
    EXPECT_EQ(state->checkup().age_ranges(), (AgeRanges{{18, 25}}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SETTINGS] bilan_prevention_age_ranges"),
              (std::vector<std::string>{"[SETTINGS] bilan_prevention_age_ranges = [(18, 25)]"}));
    const auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(warnings[0].starts_with("[SETTINGS] bilan_prevention_age_ranges invalide (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with(") — tranches par défaut conservées")) << warnings[0];
}

// Every switch the block serves reads "false", "0", "non" and "off" (any case, any blanks) as off, whatever else
// the server sends by its plain truth: a served "false" never opens the renewal service.
TEST_F(SettingsBlockTest, EveryServedSwitchReadsItsWordsTheSameWay)
{
    using Block = std::function<json(const json&)>;
    // Builds a block with the switch at its top level; nested() puts it inside a group object. The
    // test can then serve every switch through the same call.
    const auto flat = [](const char* key) { return Block([key](const json& value) { return json {{key, value}}; }); };
    const auto nested = [](const char* group, const char* key) {
        return Block([group, key](const json& value) { return json {{group, {{key, value}}}}; });
    };
    // Pairs the way a switch is served with the way its effect is read back, so that the same
    // values can be run over all of them.
    struct Switch {
        const char* name;
        Block block;
        std::function<bool()> served;
    };
    // The renewal service has no state to read, so its row looks at the recorded actions. Each
    // block adds "open" or "close" and then "listen", which makes the last but one entry the
    // answer.
    const std::vector<Switch> switches {
        {"tavelle_enabled", flat("tavelle_enabled"), [this] { return renewal.at(renewal.size() - 2) == "open"; }},
        {"ovela_enabled", flat("ovela_enabled"), [this] { return state->ovela_enabled(); }},
        {"conseil_enabled", flat("conseil_enabled"), [this] { return state->conseil_enabled(); }},
        {"consultation_otc_enabled", flat("consultation_otc_enabled"),
         [this] { return state->consultation_otc_enabled(); }},
        {"lan_tls_required", flat("lan_tls_required"), [this] { return tls.tls_exige(); }},
        {"lecture_ecran_enabled", flat("lecture_ecran_enabled"), [this] { return state->lecture_ecran_actif(); }},
        {"trevalix_enabled", flat("trevalix_enabled"),
         [this] { return state->trevalix_flags().at("trevalix_enabled").get<bool>(); }},
        {"opioid_interview_enabled", flat("opioid_interview_enabled"),
         [this] { return state->switches().interviews().entretien_enabled; }},
        {"accompaniment avk", nested("accompaniment_interviews_enabled", "avk"),
         [this] { return state->switches().interviews().accompaniment_interviews_enabled.at("avk"); }},
        {"bilan_results_followup_enabled", flat("bilan_results_followup_enabled"),
         [this] { return state->checkup().followup_enabled(); }},
        {"ticket_qr_code_enabled", flat("ticket_qr_code_enabled"),
         [this] { return state->ticket_branding().at("ticket_qr_code_enabled").get<bool>(); }},
        {"selection_defaults eligibilites", nested("selection_defaults", "eligibilites"),
         [this] { return state->selection_defaults().eligibilites; }},
        {"modules eligibilites", nested("modules", "eligibilites"),
         [this] { return state->switches().modules().at("eligibilites"); }},
    };
    // Case and surrounding blanks do not matter for the words that mean off. Any other non-empty
    // text is on, even "peut-être", while empty text, null and 0 are off.
    const std::vector<std::pair<json, bool>> values {
        {"false", false}, {"0", false},     {"non", false}, {" Off ", false},   {"FALSE", false}, {false, false},
        {0, false},       {nullptr, false}, {"", false},    {"true", true},     {"1", true},      {"Oui", true},
        {"on", true},     {true, true},     {2, true},      {"peut-être", true}};
    // The opposite value is served before each one under test. A value that was ignored would
    // leave the opposite in force and fail the check, instead of passing on a leftover state.
    for (const Switch& served : switches) {
        for (const auto& [value, on] : values) {
            apply(served.block(!on), false);
            apply(served.block(value), false);
            EXPECT_EQ(served.served(), on) << served.name << " served " << value.dump();
        }
    }
}

TEST_F(SettingsBlockTest, TheQrSwitchStoredInTheSettingsFileIsTheOneThatRuns)
{
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "config.json";
    settings::ConfigStore store{file, [](const std::string&) {}};
    const core::ManualClock clock;
    CheckupQr recorder{store, clock, {.random_bytes = [](qsizetype count) { return QByteArray(count, 'r'); }}};
    // Replaces the recording callback with a real recorder that writes to the settings file. It
    // refers to a local object, so blocks may be applied only while this test is running.
    targets->noter_poll_reussi = [&recorder](const nlohmann::ordered_json& block) { recorder.noter_poll_reussi(block); };

    const std::vector<std::pair<json, bool>> values{{"false", false}, {"0", false}, {" Non ", false}, {"off", false},
                                                    {false, false},   {0, false},   {"true", true},   {"oui", true},
                                                    {1, true},        {true, true}};
    for (const auto& [value, on] : values) {
        SCOPED_TRACE(value.dump());
        // Serving the opposite first forces a real change in both the running state and the file
        // for each value tried.
        for (const json& served : {json(!on), value}) {
            apply({{"ticket_qr_code_url", "https://qr.example/?k=K"}, {"ticket_qr_code_enabled", served}}, false);
        }
        EXPECT_EQ(state->ticket_branding().at("ticket_qr_code_enabled"), on) << "what runs";
        EXPECT_EQ(settings::read_config_file(file).at("ticket_qr_code_enabled"), on) << "what the file holds";

        // After a restart only the file tells: the panels' link follows the same switch.
        settings::ConfigStore restarted{file, [](const std::string&) {}};
        // A new store and a new recorder over the same file know nothing of the blocks applied
        // above, so the link can only follow the stored switch.
        const CheckupQr after_restart{restarted, clock};
        EXPECT_EQ(!after_restart.bilan_prevention_url().empty(), on);
    }
}

TEST_F(SettingsBlockTest, AServedTextOfAnyLengthLogsOneBoundedLine)
{
    // Combines excessive length with a line break, because a served text copied whole into the log
    // could both flood it and begin a line that looks genuine.
    const std::string forged = std::string(5000, 'e') + "\n[FORGED] line";
    const std::pair<const char*, const char*> cases[] = {
        {"analysis_idle_seconds", "[SETTINGS] analysis_idle_seconds invalide (eee"},
        {"bilan_prevention_age_ranges", "[SETTINGS] bilan_prevention_age_ranges invalide (not a list of pairs: eee"},
        {"ticket_pharmacy_name", "[SETTINGS] ticket branding synced: name='eee"},
    };
    for (const auto& [key, start] : cases) {
        SCOPED_TRACE(key);
        // A new capture for each key, so the lines of one case cannot satisfy the checks of the
        // next.
        const LogCapture served {APP_LOGGER_NAME};
        apply({{key, forged}});
        // No line may exceed 400 characters, although the served text has over 5000. The two
        // checks after it make sure that the expected line was still written and that the text
        // after the line break is not in any line.
        EXPECT_EQ(served.unbounded_lines(400), std::vector<std::string> {});
        const auto lines = served.lines();
        EXPECT_TRUE(std::ranges::any_of(lines, [start](const auto& line) { return line.text.starts_with(start); }));
        EXPECT_TRUE(std::ranges::none_of(
            lines, [](const auto& line) { return line.text.find("[FORGED]") != std::string::npos; }));
    }
}

TEST_F(SettingsBlockTest, BrandingEntriesAreStoredAsTheyComeAndTheQrRecorderSeesEveryNonEmptyBlock)
{
    const json texts = {{"VACCINE_GRIPPE", {{"self", "Vous"}, {"member", "Un proche"}}}};
    // A null name and a numeric phone are stored as served, without conversion to text. The QR
    // switch is the exception: 1 is stored as true. The list of taken counters keeps its stray
    // "x".
    apply({{"ticket_pharmacy_name", nullptr}, {"ticket_pharmacy_phone", 123}, {"ticket_eligibility_texts", texts},
           {"ticket_qr_code_enabled", 1}, {"ticket_qr_code_url", "https://qr.example/k"},
           {"comptoirs_pris", {2, "x", 5}}});
    const json branding = state->ticket_branding();
    EXPECT_TRUE(branding.at("ticket_pharmacy_name").is_null());
    EXPECT_EQ(branding.at("ticket_pharmacy_phone"), 123);
    EXPECT_EQ(branding.at("ticket_eligibility_texts"), texts);
    EXPECT_EQ(branding.at("ticket_qr_code_enabled"), true);
    EXPECT_EQ(state->comptoirs_pris(), json::array({2, "x", 5}));
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0].at("ticket_qr_code_url"), "https://qr.example/k");
    EXPECT_EQ(info_lines().back(), "[SETTINGS] ticket branding synced: name=None qr_enabled=True");

    // A value that is not an object is ignored for the eligibility texts, so the texts from the
    // first block stay in force.
    apply({{"ticket_eligibility_texts", "pas un objet"}});
    EXPECT_EQ(state->ticket_branding().at("ticket_eligibility_texts"), texts);
}

} // namespace settings_block_test
} // namespace velmora::counter
