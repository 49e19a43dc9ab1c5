// The interview completion report: the statistic counted and sent at once, the health-data record chosen by the
// fingerprint and the interview key (accompaniment cycle or interview journal), the notification block through
// the refusal channel, and the statistics body that reaches the fake main server.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/process/app_log.h"
#include "counter/stats/usage_stats.h"
#include "counter/station/interview_report.h"
#include "support/fake_main_station.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace interview_report_test {

using nlohmann::json;
using nlohmann::ordered_json;
using velmora::testing::FakeMainStation;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;

// The services and the expected fingerprints must share this one number, since the tests rebuild
// the references from it and compare them with what the report sent.
constexpr const char* NUM_PHARMA = "75012345";

// Holds its own copy of the print state, because the callback receives a string_view that need not
// outlive the call.
struct Counted {
    json items;
    std::string print_state;
};

struct Accompaniment {
    std::string ref;
    std::string nom;
    std::string prenom;
};

// The days stay as JSON so the test compares the value handed over, and foyer_ref stays optional
// so that an absent reference would differ from an empty one.
struct Refusal {
    std::optional<std::string> foyer_ref;
    std::string key;
    json days;
    bool refused;
    std::string source;
};

class InterviewReportTest : public ::testing::Test {
protected:
    // Builds services that write into the fixture's lists. The callbacks capture this, so they
    // must not outlive the test object, and patient is read when the report asks for it: a test
    // may still change it after this call. The one-shot job runs inline instead of on a thread,
    // which is why sends can be checked as soon as the report returns.
    InterviewReportServices services()
    {
        return {
            .num_pharma = [] { return std::string(NUM_PHARMA); },
            .increment_stat = [this](const json& items, std::string_view state) {
                counted.push_back({items, std::string(state)});
            },
            .send_eligibility_stats = [this] { ++sends; },
            .start_one_shot = [](std::string, std::function<void()> job) { job(); },
            .patient_state = [this] { return patient; },
            .record_accompaniment = [this](const std::string& ref, const ordered_json&, const std::string& nom,
                                           const std::string& prenom) { accompaniments.push_back({ref, nom, prenom}); },
            .log_interview = [this](const InterviewJournalEntry& entry) { journal.push_back(entry); },
            .record_refusal = [this](const std::optional<std::string>& foyer, const std::string& key, const json& days,
                                     bool refused, const std::string& source) {
                refusals.push_back({foyer, key, days, refused, source});
            },
        };
    }

    // Left at its defaults, this stands for a counter with no patient file open. Tests fill in
    // just the fields that their case needs.
    PatientState patient;
    std::vector<Counted> counted;
    int sends = 0;
    std::vector<Accompaniment> accompaniments;
    std::vector<InterviewJournalEntry> journal;
    std::vector<Refusal> refusals;
    LogCapture log{APP_LOGGER_NAME};
};

TEST_F(InterviewReportTest, ARecordWithoutCategoryCountsAsTheOpioidInterviewAndIsJournalled)
{
    // With nothing served, the category, label, print state and interview type all come from
    // defaults. No birth date exists on the form or on screen, so the journal entry has an empty
    // reference and the warning shows False for both sources.
    report_entretien_done(ordered_json::object(), services());

    ASSERT_EQ(counted.size(), 1U);
    EXPECT_EQ(counted[0].items, json::parse(R"([{"category": "OPIOID_INTERVIEW_DONE", "label": "Entretien opioïdes réalisé"}])"));
    EXPECT_EQ(counted[0].print_state, "notified");
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[ENTRETIEN] Entretien opioïdes réalisé — remontée stats (score=None)"}));
    ASSERT_EQ(journal.size(), 1U);
    EXPECT_EQ(journal[0].interview_type, "opioides");
    EXPECT_EQ(journal[0].patient_ref, "");
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[HDS] entretien sans empreinte patient — date de naissance absente ou "
                                        "illisible (formulaire : False, LGO : False)"}));
}

TEST_F(InterviewReportTest, AStatisticsOnlyVoucherIsCountedUnderItsPrintStateAndNothingElse)
{
    // The record carries a block as well as the stat_only flag. The flag ends the work after the
    // count and the send, so the journal, the accompaniment cycle and the refusal channel stay
    // untouched.
    report_entretien_done({{"category", "VACCIN_BON"}, {"label", "Bon vaccin"}, {"print_state", "printed"},
                           {"stat_only", true}, {"block", {{"key", "VACCINE_GRIPPE"}, {"days", 30}}}},
                          services());
    ASSERT_EQ(counted.size(), 1U);
    EXPECT_EQ(counted[0].print_state, "printed");
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(accompaniments.empty());
    EXPECT_TRUE(refusals.empty());
}

TEST_F(InterviewReportTest, AChronicCareStepGoesToItsCycleWithAFingerprintAndToTheJournalWithout)
{
    // The form's own fingerprint is passed on as it is. Together with an accompaniment key such as
    // avk it selects the cycle, and the journal gets nothing, so one step is not recorded twice.
    report_entretien_done({{"category", "ACCOMP_AVK_DONE"}, {"interview_key", "avk"}, {"patient_ref", "abc123"},
                           {"patient_nom", "MARTIN"}, {"patient_prenom", "Zoé"}, {"step", 2}},
                          services());
    ASSERT_EQ(accompaniments.size(), 1U);
    EXPECT_EQ(accompaniments[0].ref, "abc123");
    EXPECT_EQ(accompaniments[0].nom, "MARTIN");
    EXPECT_TRUE(journal.empty());

    // The form's birth date unreadable and none on screen: the step is journalled under its key.
    report_entretien_done({{"interview", "aod"}, {"step", 1}, {"billed", 1}, {"scores", {{"girerd_non", 2}}}},
                          services());
    ASSERT_EQ(journal.size(), 1U);
    // This record has neither category nor interview_key: the type comes from the "interview"
    // field. The missing fingerprint sends the step to the journal instead of the cycle.
    EXPECT_EQ(journal[0].interview_type, "aod");
    EXPECT_EQ(journal[0].step, 1);
    EXPECT_TRUE(journal[0].billed);
    // A "scores" object is journalled under its own names, whereas a single "score" number is
    // wrapped under a name, as the sore throat test shows with mcisaac.
    EXPECT_EQ(journal[0].score, (ordered_json{{"girerd_non", 2}}));
    // Still the one entry from the first call, so the second step did not reach the cycle as well.
    EXPECT_EQ(accompaniments.size(), 1U);
}

TEST_F(InterviewReportTest, WithoutAFormFingerprintTheStepIsRecordedUnderThePatientOnScreen)
{
    patient.label = "DUPONT JEAN PIERRE";
    patient.nom = "DUPONT";
    patient.prenom = "JEAN";
    patient.dob = "1980-05-04";
    report_entretien_done({{"interview_key", "asthme"}, {"step", 1}}, services());

    // The fingerprint is expected from "JEAN PIERRE", the part of the label that follows the nom,
    // although the patient's prenom field holds just "JEAN". The names recorded beside it are the
    // short ones, so the two must not be swapped.
    const auto expected = hds_accomp_patient_ref(NUM_PHARMA, "DUPONT", "JEAN PIERRE", "1980-05-04");
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(accompaniments.size(), 1U);
    EXPECT_EQ(accompaniments[0].ref, *expected);
    EXPECT_EQ(accompaniments[0].nom, "DUPONT");
    EXPECT_EQ(accompaniments[0].prenom, "JEAN");
    EXPECT_TRUE(log.messages(spdlog::level::warn).empty());
}

TEST_F(InterviewReportTest, ASoreThroatTestWithoutPatientFileSendsItsMcIsaacScore)
{
    // The form gives a birth date but no name, so no fingerprint can be made and the entry is
    // journalled with an empty reference. The score 3 appears twice: as a plain number in the
    // statistics line and as {"mcisaac": 3} in the journal.
    report_entretien_done({{"category", "ANGINA_MCISAAC_DONE"}, {"label", "Angine"}, {"score", 3},
                           {"answers", {{"fievre", true}}}, {"patient_naissance", "04/05/1980"}},
                          services());
    ASSERT_EQ(journal.size(), 1U);
    EXPECT_EQ(journal[0].interview_type, "angine");
    EXPECT_EQ(journal[0].patient_ref, "");
    EXPECT_EQ(journal[0].score, (ordered_json{{"mcisaac", 3}}));
    EXPECT_EQ(journal[0].answers, (ordered_json{{"fievre", true}}));
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[ENTRETIEN] Angine — remontée stats (score=3)"}));
    // The two flags tell which source had a birth date: True for the form, which sent 04/05/1980,
    // and False for the screen, where patient.dob was left unset.
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[HDS] entretien sans empreinte patient — date de naissance absente ou "
                                        "illisible (formulaire : True, LGO : False)"}));
}

TEST_F(InterviewReportTest, TheBlockIsRecordedForTheHouseholdAndOnlyWhenAFileIsOpen)
{
    const ordered_json kit = {{"category", "KIT_COLORECTAL_NON_ELIGIBLE"},
                              {"block", {{"key", "DEPISTAGE_COLORECTAL"}, {"days", 365.0}}}};
    report_entretien_done(kit, services());
    EXPECT_TRUE(refusals.empty());
    // Only the last warning is compared, because the same call may first warn about the missing
    // patient fingerprint.
    EXPECT_EQ(log.messages(spdlog::level::warn).back(),
              "[HDS] DEPISTAGE_COLORECTAL : notification non bloquée — aucun dossier patient ouvert");

    // A patient read at the counter whose eligibility answer carried no household number.
    patient.nom = "MARTIN";
    report_entretien_done(kit, services());
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(log.messages(spdlog::level::warn).back(),
              "[HDS] DEPISTAGE_COLORECTAL : notification non bloquée — patient au comptoir sans numéro de foyer");

    // The household number is what the block needs: with 4242 set, the same record that was turned
    // away twice is now recorded.
    patient.ti = 4242;
    report_entretien_done(kit, services());
    // A block of zero days is not recorded, so four reports leave one refusal. The journal count
    // at the end comes from the three kit reports, each journalled whether or not its block could
    // be recorded.
    report_entretien_done({{"category", "AUTRE"}, {"block", {{"key", "X"}, {"days", 0}}}}, services());
    ASSERT_EQ(refusals.size(), 1U);
    EXPECT_EQ(refusals[0].foyer_ref, hds_patient_ref(NUM_PHARMA, 4242));
    EXPECT_EQ(refusals[0].key, "DEPISTAGE_COLORECTAL");
    // nlohmann compares numbers by value, so 365.0 in the record and 365 here are equal. This line
    // checks the amount and not the stored number type.
    EXPECT_EQ(refusals[0].days, json(365));
    EXPECT_TRUE(refusals[0].refused);
    EXPECT_EQ(refusals[0].source, "wp");
    // A category outside the table and not an accompaniment goes nowhere on the health-data server.
    EXPECT_EQ(journal.size(), 3U);
}

TEST_F(InterviewReportTest, AFailingHealthDataCallIsOneWarningAndTheStatisticStaysCounted)
{
    // This copy still shares the fixture's lists. The household number set next would let the
    // block through, so an empty refusal list shows that the exception left the health-data part
    // before the block was reached.
    InterviewReportServices failing = services();
    failing.log_interview = [](const InterviewJournalEntry&) { throw std::runtime_error("queue full"); };
    patient.ti = 7;
    EXPECT_NO_THROW(report_entretien_done(
        {{"category", "UTI_TROD_DONE"}, {"block", {{"key", "CYSTITE"}, {"days", 30}}}}, failing));
    EXPECT_EQ(counted.size(), 1U);
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(log.messages(spdlog::level::warn).back(), "[HDS] remontée entretien échouée : queue full");

    // The household number is still 7, so the report gets as far as reading the days. The text
    // "vingt" cannot be converted, and that failure too ends as one warning instead of an
    // exception to the caller.
    EXPECT_NO_THROW(report_entretien_done({{"category", "AUTRE"}, {"block", {{"key", "K"}, {"days", "vingt"}}}},
                                          services()));
    EXPECT_EQ(log.messages(spdlog::level::warn).back(),
              "[HDS] remontée entretien échouée : block days are not a whole number");
}

TEST(InterviewReportStatsTest, TheCompletionLeavesAtOnceInTheStatisticsBody)
{
    FakeServer server;
    const FakeMainStation main(server);
    const core::HttpClient http;
    const core::ManualClock clock;
    auto stats = std::make_shared<UsageStats>(http, clock,
                     UsageStatsOptions{.base_url = main.base_url(),
                      .station = [] { return StationNumbers{.num_pharma = NUM_PHARMA, .num_comptoir = 2}; },
                      .operator_code = [] { return json(17); }});
    // Watches the object without keeping it alive, so the end of the test can tell whether the job
    // was its last owner.
    const std::weak_ptr<UsageStats> stats_left = stats;
    std::function<void()> stats_thread;
    {
        InterviewReportServices services = interview_report_services(
            stats, std::make_shared<const PatientStateHolder>(), nullptr, nullptr,
            [] { return std::string(NUM_PHARMA); });
        // Stores the job instead of running it, so the test can first destroy the services and
        // then run it. This reproduces a thread that starts late.
        services.start_one_shot = [&stats_thread](std::string, std::function<void()> job) {
            stats_thread = std::move(job);
        };
        report_entretien_done({{"category", "PREGNANCY_INTERVIEW_DONE"}, {"label", "Entretien femme enceinte"},
                               {"patient_nom", "SECRET"}, {"patient_prenom", "Prénom"}},
                              services);
    }
    // The statistics thread runs once the panel's services and the program's own share are gone.
    stats.reset();
    // Calling an empty std::function would throw bad_function_call, so the test stops here if no
    // job was handed over.
    ASSERT_TRUE(stats_thread);
    // Both other owners are gone at this point. The call works only because the job holds its own
    // share of the statistics object.
    stats_thread();

    const auto bodies = main.stats_bodies();
    ASSERT_EQ(bodies.size(), 1U);
    EXPECT_EQ(bodies[0].at("stats"),
              json::parse(R"([{"category": "PREGNANCY_INTERVIEW_DONE", "label": "Entretien femme enceinte",
                              "print_state": "notified", "count": 1, "operator_code": 17}])"));
    // The patient's name was in the record but must not travel in the statistics body, so the
    // whole serialized text is searched, not just the "stats" entry.
    EXPECT_EQ(bodies[0].dump().find("SECRET"), std::string::npos);
    // Dropping the function releases what it captured. Without this line the weak pointer would
    // still find an owner.
    stats_thread = nullptr;
    EXPECT_TRUE(stats_left.expired()) << "the thread's share was its last";
}

} // namespace interview_report_test
} // namespace velmora::counter
