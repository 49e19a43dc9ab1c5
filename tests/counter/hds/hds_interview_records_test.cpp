// Interview records and journal entries: exact bodies in their key order, the aliases of the form's identity
// (with the social security number when typed), the record redirected by the resolution memory, the scores of
// an interview, the silent returns, and the posting through the queue, against the fake health-data server.
// No identity ever reaches a log line.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "core/json_text.h"
#include "identity/patient_ref.h"
#include "infra/secret_store.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_interview_records.h"
#include "counter/hds/hds_queue.h"
#include "counter/hds/hds_resolution.h"
#include "platform/machine_protect.h"
#include "platform/win_error.h"
#include "support/fake_hds_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace hds_interview_records_test {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using spdlog::level::info;
using spdlog::level::warn;
using velmora::testing::FakeHdsServer;
using testing::HDS_ROUTE_ACCOMP_LOG;
using testing::HDS_ROUTE_ACCOMP_RECORD;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

constexpr const char* CLOSED_BASE_URL = "http://127.0.0.1:1";
constexpr const char* NUM_PHARMA = "750123";
const std::string PATIENT(64, 'a');
const std::string OTHER_FILE(64, 'b');
const std::string NIR = "1800575123456";

std::vector<std::string> genres_of(const ordered_json& aliases)
{
    std::vector<std::string> genres;
    for (const auto& alias : aliases) {
        genres.push_back(alias.at("genre").get<std::string>());
    }
    return genres;
}

class HdsInterviewRecordsTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }

    std::shared_ptr<HdsClient> client(bool with_key = true)
    {
        const fs::path key_file = path(with_key ? "key.txt" : "absent.txt");
        if (with_key) {
            std::ofstream(key_file, std::ios::binary) << hds.api_key();
        }
        auto made = HdsClient::create(std::make_shared<core::HttpClient>(),
            HdsClientOptions{
                .hds_base_url = hds.base_url(),
                .main_base_url = CLOSED_BASE_URL,
                .key_file = key_file,
                .station = [] { return HdsStation{.num_pharma = NUM_PHARMA, .pharmacy_id = "ph-42", .num_comptoir = 4}; },
                .bind_protection = []() -> std::shared_ptr<const platform::MachineProtection> {
                    throw platform::WinError(126, "crypt32 introuvable");
                },
                .queue = queue,
                .runner = [this](HdsTask task) { jobs.push_back(std::move(task)); },
            });
        made->api_key(); // the key lookup's own lines stay out of the tests' captures
        return made;
    }

    void run_jobs()
    {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) {
            job();
        }
    }

    static void expect_no_identity(const LogCapture& log)
    {
        for (const auto& line : log.lines()) {
            for (const std::string& secret : {std::string("DUPONT"), std::string("Marie"), NIR, PATIENT}) {
                EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
            }
        }
    }

    QTemporaryDir dir;
    FakeHdsServer hds;
    std::shared_ptr<const infra::SecretStore> secrets = std::make_shared<infra::SecretStore>(infra::SecretStoreOptions{
        .bind_protection = [folder = path("machine")] { return platform::bind_machine_protection(folder); }});
    std::shared_ptr<const HdsQueue> queue = std::make_shared<HdsQueue>(
        path("data") / HDS_QUEUE_FILE_NAME, secrets, std::make_shared<core::ManualClock>());
    std::shared_ptr<ResolutionMemory> resolutions = std::make_shared<ResolutionMemory>();
    std::vector<HdsTask> jobs;
    HdsInterviewRecords records{client(), resolutions};
};

// The record carries the identity in clear, as the certified host of the file receives it: the names, and the
// panel's answers unchanged with the birth date typed.
TEST_F(HdsInterviewRecordsTest, RecordWithoutInterviewKeyIsSentUnderItsInterviewWithTheDefaultsInOrder)
{
    const ordered_json result = {{"interview", "avk"},
                                 {"step", 2},
                                 {"themes", {"observance", "securite"}},
                                 {"billed", true},
                                 {"patient_nom", "DUPONT"},
                                 {"patient_prenom", "Marie"},
                                 {"patient_naissance", "1980-05-17"},
                                 {"answers", {{"champs", {{"nom", "DUPONT"}, {"naissance", "17/05/1980"}}}}}};
    const LogCapture log{HDS_LOGGER};

    records.record_accompaniment_async(PATIENT, result, "DUPONT", "Marie");
    EXPECT_EQ(hds.request_count(), 0U);
    run_jobs();

    const auto sent = hds.requests(HDS_ROUTE_ACCOMP_RECORD);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].header("X-Api-Key"), hds.api_key());
    const ordered_json aliases = identity::alias_refs(NUM_PHARMA, "DUPONT", "Marie", "1980-05-17");
    ASSERT_FALSE(aliases.empty());
    EXPECT_EQ(sent[0].body,
              R"({"num_pharma": "750123", "patient_ref": ")" + PATIENT
                  + R"(", "source": "wp", "interview_key": "avk", "step": 2, "themes": ["observance", "securite"], )"
                    R"("gaps": [], "scores": {}, "billed": true, "billing_family": "", "complements": {}, )"
                    R"("answers": {"champs": {"nom": "DUPONT", "naissance": "17/05/1980"}}, )"
                    R"("patient_name": "DUPONT", "patient_firstname": "Marie", "ref_aliases": )"
                  + core::dump_json(aliases) + R"(, "canonical_ref": ""})");
    EXPECT_EQ(log.messages(info), std::vector<std::string>{"[HDS] Accompagnement avk entretien 2 enregistré"});
    expect_no_identity(log);
}

TEST_F(HdsInterviewRecordsTest, SocialSecurityNumberAddsItsAliasAndTheResolutionMemoryGivesTheCanonicalFile)
{
    resolutions->memorise(PATIENT, OTHER_FILE);
    const ordered_json complements = {{"num_secu", NIR}, {"regime", "01"}};
    ordered_json result = {{"interview_key", "aod"}, {"interview", "avk"}, {"step", 1}, {"patient_nom", "DUPONT"},
                           {"patient_prenom", "Marie"}, {"patient_naissance", "1980-05-17"},
                           {"complements", complements}, {"answers", {{"q2", "oui"}, {"q1", "non"}}},
                           {"billing_family", "AOD"}, {"scores", {{"girerd_non", 2}, {"act", 18}}}};
    records.record_accompaniment_async(PATIENT, result, "DUPONT", "Marie");
    result.erase("complements");
    records.record_accompaniment_async(OTHER_FILE, result, "DUPONT", "Marie");
    run_jobs();

    const auto bodies = hds.bodies(HDS_ROUTE_ACCOMP_RECORD);
    ASSERT_EQ(bodies.size(), 2U);
    EXPECT_EQ(bodies[0].at("interview_key"), "aod");
    EXPECT_EQ(bodies[0].at("complements"), complements);
    EXPECT_EQ(bodies[0].at("canonical_ref"), OTHER_FILE);
    EXPECT_EQ(bodies[1].at("canonical_ref"), "");
    const auto with_nir = genres_of(bodies[0].at("ref_aliases"));
    const auto without_nir = genres_of(bodies[1].at("ref_aliases"));
    ASSERT_FALSE(with_nir.empty());
    EXPECT_EQ(with_nir.front(), "nir");
    EXPECT_EQ(std::vector<std::string>(with_nir.begin() + 1, with_nir.end()), without_nir);
    // The answers keep the form's key order.
    EXPECT_NE(hds.requests(HDS_ROUTE_ACCOMP_RECORD)[0].body.find(R"("answers": {"q2": "oui", "q1": "non"})"),
        std::string::npos);
}

TEST_F(HdsInterviewRecordsTest, JournalEntryBodyAndItsIdentityDroppedWithoutFile)
{
    const std::vector<identity::FingerprintAlias> aliases{{"nom", std::string(64, 'c')}};
    records.log_interview_async({.patient_ref = PATIENT, .interview_type = "opioides", .nom = "DUPONT",
                                 .prenom = "Marie", .step = 1, .billed = true, .score = ordered_json{{"pomi", 7}},
                                 .answers = ordered_json{{"q1", "oui"}}, .aliases = aliases});
    records.log_interview_async({.patient_ref = "", .interview_type = "angine", .nom = "DUPONT", .prenom = "Marie"});
    const LogCapture log{HDS_LOGGER};
    run_jobs();

    const auto sent = hds.requests(HDS_ROUTE_ACCOMP_LOG);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].body, R"({"num_pharma": "750123", "patient_ref": ")" + PATIENT
        + R"(", "source": "wp", "interview_type": "opioides", "step": 1, "billed": true, "score": {"pomi": 7}, )"
          R"("answers": {"q1": "oui"}, "ref_aliases": [{"genre": "nom", "hash": ")" + std::string(64, 'c')
        + R"("}], "patient_name": "DUPONT", "patient_firstname": "Marie"})");
    EXPECT_EQ(sent[1].body, R"({"num_pharma": "750123", "patient_ref": "", "source": "wp", "interview_type": )"
                            R"("angine", "step": null, "billed": false, "score": {}, "answers": {}, )"
                            R"("ref_aliases": null, "patient_name": "", "patient_firstname": ""})");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HdsInterviewRecordsTest, NothingStartsWithoutKeyFingerprintOrInterviewType)
{
    const HdsInterviewRecords keyless(client(false), resolutions);
    const LogCapture log{HDS_LOGGER};
    const ordered_json result = {{"interview", "avk"}, {"step", 1}};

    keyless.record_accompaniment_async(PATIENT, result, "DUPONT", "Marie");
    keyless.log_interview_async({.patient_ref = PATIENT, .interview_type = "opioides"});
    records.record_accompaniment_async("", result, "DUPONT", "Marie");
    records.log_interview_async({.patient_ref = PATIENT, .interview_type = ""});

    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(hds.request_count(), 0U);
}

TEST_F(HdsInterviewRecordsTest, RefusedOrFailedPostingsAreLoggedByLabelAndOnlyFailuresQueued)
{
    const InterviewJournalEntry entry{.patient_ref = PATIENT, .interview_type = "opioides", .nom = "DUPONT",
                                      .prenom = "Marie"};
    const LogCapture log{HDS_LOGGER};

    hds.answer(HDS_ROUTE_ACCOMP_LOG, ScriptedAnswer::json({{"detail", "forbidden"}}, 403));
    records.log_interview_async(entry);
    run_jobs();
    EXPECT_FALSE(fs::exists(queue->file()));

    hds.answer(HDS_ROUTE_ACCOMP_LOG, ScriptedAnswer::json({{"detail", "DUPONT Marie"}}, 500));
    records.log_interview_async(entry);
    hds.answer(HDS_ROUTE_ACCOMP_RECORD, ScriptedAnswer::json({{"detail", "boom"}}, 500));
    records.record_accompaniment_async(PATIENT, {{"interview", "avk"}, {"step", 3}}, "DUPONT", "Marie");
    run_jobs();

    const auto warnings = log.messages(warn);
    ASSERT_EQ(warnings.size(), 3U);
    EXPECT_NE(warnings[0].find(HDS_LABEL_INTERVIEW_LOG), std::string::npos);
    EXPECT_NE(warnings[2].find(HDS_LABEL_ACCOMP_RECORD), std::string::npos);
    EXPECT_TRUE(log.messages(info).empty());
    const auto queued = queue->take_lines();
    ASSERT_TRUE(queued.has_value());
    ASSERT_EQ(queued->size(), 2U);
    EXPECT_EQ(parse_queue_line(queued->at(0))->url, hds.url(HDS_ROUTE_ACCOMP_LOG));
    EXPECT_EQ(parse_queue_line(queued->at(1))->payload.at("interview_key"), "avk");
    expect_no_identity(log);
}

TEST(InterviewScores, ChronicCareScoresFirstThenTheSingleIntegerScale)
{
    struct Case {
        const char* type;
        ordered_json info;
        ordered_json scores;
    };
    const std::vector<Case> cases = {
        {"avk", {{"scores", {{"girerd_non", 2}, {"act", 18}}}, {"score", 7}}, {{"girerd_non", 2}, {"act", 18}}},
        {"opioides", {{"scores", ordered_json::object()}, {"score", 7}}, {{"pomi", 7}}},
        {"angine", {{"score", 7}}, {{"mcisaac", 7}}},
        {"femme_enceinte", {{"score", 7}}, ordered_json::object()},
        {"opioides", {{"score", true}}, ordered_json::object()},
        {"opioides", {{"score", "7"}}, ordered_json::object()},
        {"opioides", {{"score", 7.5}}, ordered_json::object()},
        {"opioides", ordered_json::object(), ordered_json::object()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interview_scores(c.type, c.info), c.scores) << c.type << " " << c.info.dump();
    }
}

} // namespace
} // namespace velmora::counter
