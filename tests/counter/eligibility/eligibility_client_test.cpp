// The eligibility client against the fake pharmacy server, over pinned HTTPS and plain HTTP: the query and its
// parameters, the token, the statuses that keep or forget the server, the "error" counter, the read time-out
// and its clamp, the non-patient GET, and the identity that never reaches a log line or a file.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/process/app_log.h"
#include "counter/eligibility/eligibility_client.h"
#include "support/fake_eligibility_server.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/test_certificates.h"

namespace velmora::counter {
namespace eligibility_client_test {

using velmora::testing::FakeEligibilityOptions;
using velmora::testing::FakeEligibilityServer;
using testing::FakePatient;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

constexpr const char* NOM = "DUPONTEL";
constexpr const char* PRENOM = "Marguerite";

FakePatient marguerite()
{
    return FakePatient{
        .nom = NOM,
        .prenom = PRENOM,
        .dob = "05/03/1950",
        .eligibilities = {{{"category", "VACCINE_ZONA_65PLUS"}, {"label", "Vaccin zona"}}},
    };
}

// Every text the client, the channel and the HTTP client log, and every file the channel writes.
class IdentityWitness {
public:
    std::vector<std::string> texts(const std::filesystem::path& folder) const
    {
        std::vector<std::string> all;
        for (const auto* capture : {&app_, &channel_, &http_}) {
            for (const auto& line : capture->lines()) {
                all.push_back(line.text);
            }
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                std::ifstream file(entry.path(), std::ios::binary);
                all.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
        }
        return all;
    }

private:
    LogCapture app_{APP_LOGGER_NAME};
    LogCapture channel_{"tls_client"};
    LogCapture http_{"http"};
};

class EligibilityClientTest : public ::testing::Test {
protected:
    explicit EligibilityClientTest(FakeEligibilityOptions options = {.https = true})
        : fake(options)
    {
        fake.add_patient(marguerite());
        adopt_fake();
    }

    void adopt_fake(std::optional<std::string> fingerprint = std::nullopt)
    {
        ServerAddress address{.host = "127.0.0.1", .port = fake.port()};
        if (fake.tls_port()) {
            address.tls_port = *fake.tls_port();
            address.tls_fingerprint = fingerprint.value_or(fake.fingerprint());
        }
        server.set_eligibility_server(address);
    }

    std::optional<nlohmann::json> query(std::optional<QDate> dob = std::nullopt, std::optional<long long> age = {})
    {
        return client.call_eligibilities_by_name(PatientQuery{.nom = NOM, .prenom = PRENOM, .dob = dob, .age = age});
    }

    // No line and no file holds the patient's name, first name or birth date.
    void expect_identity_kept_private() const
    {
        for (const auto& text : witness.texts(folder_path())) {
            for (const std::string secret : {NOM, PRENOM, "05/03/1950", "05%2F03%2F1950"}) {
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            }
        }
    }

    std::filesystem::path folder_path() const { return std::filesystem::path(folder.path().toStdString()); }

    IdentityWitness witness;
    QTemporaryDir folder;
    FakeEligibilityServer fake;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    infra::TlsClient channel{clock, folder_path() / "tls_pins.json"};
    EligibilityServer server;
    EligibilityReadTimeout read_timeout;
    EligibilityClient client{server, channel, read_timeout, fake.token()};
    LogCapture log{APP_LOGGER_NAME};
};

class EligibilityClientClearTest : public EligibilityClientTest {
protected:
    EligibilityClientClearTest()
        : EligibilityClientTest(FakeEligibilityOptions{})
    {
    }
};

// ---- pure parts ---------------------------------------------------------------------------------------------

TEST(PatientQueryParams, SendsTheBirthDateAsDayMonthYearAndAnAgeOfZero)
{
    using Params = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(patient_query_params({.nom = "A", .prenom = "B"}), (Params{{"nom", "A"}, {"prenom", "B"}}));
    EXPECT_EQ(patient_query_params({.nom = "A", .prenom = "B", .dob = QDate(1950, 3, 5), .age = 0}),
        (Params{{"nom", "A"}, {"prenom", "B"}, {"dob", "05/03/1950"}, {"age", "0"}}));
    EXPECT_EQ(patient_query_params({.nom = "A", .prenom = "B", .age = 74}),
        (Params{{"nom", "A"}, {"prenom", "B"}, {"age", "74"}}));
}

TEST(EligibilityReadTimeoutApply, ClampsServedValuesAndIgnoresWhatIsNotANumber)
{
    struct Case {
        nlohmann::json block;
        bool changed;
        double after;
    };
    const std::vector<Case> cases{
        {{{"eligibility_timeout_seconds", 2}}, true, 4.0},
        {{{"eligibility_timeout_seconds", 120}}, true, 60.0},
        {{{"eligibility_timeout_seconds", "15"}}, true, 15.0},
        {{{"eligibility_timeout_seconds", "abc"}}, false, 20.0},
        {{{"eligibility_timeout_seconds", nullptr}}, false, 20.0},
        {{{"other", 5}}, false, 20.0},
        {nullptr, false, 20.0},
        {{{"eligibility_timeout_seconds", 20.005}}, false, 20.0},
    };
    for (const auto& test : cases) {
        EligibilityReadTimeout timeout;
        EXPECT_EQ(timeout.apply(test.block), test.changed) << test.block.dump();
        EXPECT_DOUBLE_EQ(timeout.seconds(), test.after) << test.block.dump();
    }
}

TEST(EligibilityReplyView, ReadsEveryKeyWithItsDefault)
{
    const auto empty = EligibilityReply::from_json(nlohmann::json::object());
    EXPECT_EQ(empty.status, std::nullopt);
    EXPECT_TRUE(empty.eligibilities.empty());
    EXPECT_EQ(empty.pending_strips, std::nullopt);
    EXPECT_EQ(empty.entretiens, nlohmann::json::object());

    const auto full = EligibilityReply::from_json({
        {"status", "ok"},
        {"eligibilities", {{{"category", "TROD"}}}},
        {"pending_opioid", {{{"category", "OPIOID_PALIER2"}}}},
        {"pending_strips", nlohmann::json::array()},
        {"ti", "T42"},
        {"patient_age", "74"},
        {"patient_label", "LABEL"},
        {"patient_birth", "1950-03-05"},
        {"bilan_prevention", {{"already_billed", true}}},
        {"entretiens", {{"opioides", true}}},
    });
    EXPECT_EQ(full.status, "ok");
    ASSERT_EQ(full.eligibilities.size(), 1U);
    EXPECT_EQ(full.eligibilities.front()["category"], "TROD");
    EXPECT_EQ(full.pending_opioid.size(), 1U);
    EXPECT_EQ(full.pending_strips, std::vector<nlohmann::json>{});
    EXPECT_EQ(full.ti, "T42");
    EXPECT_EQ(full.patient_age, 74);
    EXPECT_EQ(full.patient_birth, "1950-03-05");
    EXPECT_EQ(full.bilan_prevention, (nlohmann::json{{"already_billed", true}}));
    EXPECT_EQ(full.entretiens, (nlohmann::json{{"opioides", true}}));
}

// ---- the patient query --------------------------------------------------------------------------------------

TEST_F(EligibilityClientTest, NoServerKnownSendsNothing)
{
    server.lose();
    EXPECT_EQ(query(), std::nullopt);
    EXPECT_EQ(fake.request_count(), 0U);
}

TEST_F(EligibilityClientTest, AsksOverPinnedHttpsWithTheTokenAndTheBirthDate)
{
    const auto reply = query(QDate(1950, 3, 5), 74);

    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");
    EXPECT_EQ((*reply)["eligibilities"][0]["category"], "VACCINE_ZONA_65PLUS");
    const auto sent = fake.https_requests(ELIGIBILITIES_BY_NAME_PATH);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_TRUE(fake.http_requests(ELIGIBILITIES_BY_NAME_PATH).empty());
    EXPECT_EQ(sent.front().header("Authorization"), "Bearer " + fake.token());
    EXPECT_EQ(sent.front().query, (testing::NameValues{{"nom", NOM}, {"prenom", PRENOM}, {"dob", "05/03/1950"},
                                      {"age", "74"}}));
    expect_identity_kept_private();
}

// The simulated server finds a file whose name carries accents and a hyphen when asked with the name as the
// counter reads it: accents dropped, another case, a blank for the hyphen.
TEST_F(EligibilityClientTest, TheFakeServerFindsAnAccentedCompoundNameAsTheCounterReadsIt)
{
    fake.add_patient(FakePatient {.nom = "LEFÈVRE", .prenom = "MARIE-HÉLÈNE", .dob = "23/09/1961"});
    for (const auto& [nom, prenom] : {std::pair {"LEFEVRE", "MARIE-HELENE"}, std::pair {"Lefèvre", "Marie Hélène"},
                                      std::pair {"LEFÈVRE", "MARIE-HÉLÈNE"}}) {
        const auto reply = client.call_eligibilities_by_name(PatientQuery {.nom = nom, .prenom = prenom});
        ASSERT_TRUE(reply) << nom << " " << prenom;
        EXPECT_EQ((*reply)["status"], "ok") << nom << " " << prenom;
    }
    const auto other = client.call_eligibilities_by_name(PatientQuery {.nom = "LEFEVRE", .prenom = "MARIE"});
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)["status"], "not_found");
}

TEST_F(EligibilityClientTest, AServerWithAnotherCertificateIsAskedInClearUnlessTlsIsRequired)
{
    adopt_fake(velmora::testing::TestCertificate::other().sha256);

    const auto reply = query();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], "ok");
    EXPECT_EQ(fake.http_requests(ELIGIBILITIES_BY_NAME_PATH).size(), 1U);
    EXPECT_TRUE(fake.https_requests(ELIGIBILITIES_BY_NAME_PATH).empty());

    channel.exiger_tls(true);
    EXPECT_EQ(query(), std::nullopt);
    EXPECT_EQ(fake.http_requests(ELIGIBILITIES_BY_NAME_PATH).size(), 1U) << "never replayed in clear";
    EXPECT_EQ(server.current(), std::nullopt) << "unreachable over the channels allowed: forgotten";
    expect_identity_kept_private();
}

// An answer that comes one byte at a time: no read time-out ever fires.
ScriptedAnswer trickling_reply()
{
    return ScriptedAnswer::text(R"({"status": "ok")" + std::string(4000, ' ') + "}", 200, "application/json")
        .trickling(std::chrono::milliseconds(50));
}

TEST_F(EligibilityClientTest, AServerTricklingOnBothPortsCostsTheQueryItsOneBudget)
{
    // Over HTTPS, then over HTTP.
    fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, trickling_reply());
    fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, trickling_reply());
    EligibilityReadTimeout short_timeout{0.3};
    EligibilityClient impatient{server, channel, short_timeout, fake.token()};
    ASSERT_DOUBLE_EQ(patient_query_budget(0.3), 2.3);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(impatient.call_eligibilities_by_name({.nom = NOM, .prenom = PRENOM}), std::nullopt);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 2.2);
    EXPECT_LT(took, 4.0) << "the HTTPS attempt and the fall-back each took a bound of their own (5.3 s)";
    EXPECT_EQ(fake.https_requests(ELIGIBILITIES_BY_NAME_PATH).size(), 1U);
    EXPECT_EQ(server.current(), std::nullopt) << "not reached within the budget: forgotten";
}

TEST_F(EligibilityClientTest, AQueryCancelledInFlightEndsAtOnceAndKeepsTheServer)
{
    fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, trickling_reply());
    // The owner stops once the server has the query.
    const auto asked = [this] { return !fake.https_requests(ELIGIBILITIES_BY_NAME_PATH).empty(); };

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.call_eligibilities_by_name({.nom = NOM, .prenom = PRENOM}, asked), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(server.current());
    EXPECT_TRUE(fake.http_requests(ELIGIBILITIES_BY_NAME_PATH).empty()) << "nothing asked in clear";
    EXPECT_EQ(channel.stats_snapshot().counters.tls_failed, 0);
    EXPECT_EQ(log.messages(spdlog::level::debug), (std::vector<std::string>{"[ELIGIBILITY] Request cancelled"}));
    expect_identity_kept_private();
}

TEST_F(EligibilityClientClearTest, HttpErrorsAndUnusableBodiesKeepTheServerAndTheErrorCount)
{
    fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, ScriptedAnswer::json({{"status", "error"}}));
    ASSERT_TRUE(query());
    EXPECT_EQ(client.functional_failures(), 1);

    const std::string too_deep = R"({"status": "ok", "x": )" + std::string(100, '[') + std::string(100, ']') + "}";
    const std::vector<ScriptedAnswer> unusable{
        ScriptedAnswer::json({{"detail", "boom"}}, 500),
        // A body that echoes the query must not reach the log.
        ScriptedAnswer::text(std::string("erreur pour ") + NOM + " " + PRENOM, 200),
        ScriptedAnswer::json({NOM, PRENOM}),
        ScriptedAnswer::text(too_deep, 200, "application/json"),
        ScriptedAnswer::text(R"({"status": "ok", "pad": ")" + std::string(PATIENT_REPLY_MAX_BYTES, 'a') + "\"}", 200,
            "application/json"),
    };
    for (const auto& answer : unusable) {
        fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, answer);
        EXPECT_EQ(query(), std::nullopt) << answer.body.substr(0, 100);
        EXPECT_TRUE(server.current()) << answer.body.substr(0, 100);
    }
    EXPECT_EQ(client.functional_failures(), 1);
    EXPECT_EQ(log.messages(spdlog::level::debug),
        (std::vector<std::string>{"[ELIGIBILITY] API returned 500",
            "[ELIGIBILITY] Request error: body of 31 bytes is not JSON",
            "[ELIGIBILITY] Request error: reply is a JSON array, not an object",
            "[ELIGIBILITY] Request error: body of " + std::to_string(too_deep.size()) + " bytes is not JSON",
            "[ELIGIBILITY] Request error: reply over " + std::to_string(PATIENT_REPLY_MAX_BYTES) + " bytes"}));
    expect_identity_kept_private();
}

TEST_F(EligibilityClientClearTest, AWrongTokenIsRefusedAndTheServerStays)
{
    EligibilityClient stranger{server, channel, read_timeout, std::string(64, 'f')};
    EXPECT_EQ(stranger.call_eligibilities_by_name({.nom = NOM, .prenom = PRENOM}), std::nullopt);
    EXPECT_TRUE(server.current());
    EXPECT_EQ(log.messages(spdlog::level::debug), (std::vector<std::string>{"[ELIGIBILITY] API returned 401"}));
}

TEST_F(EligibilityClientClearTest, ThreeErrorsInARowForgetTheServer)
{
    for (const char* status : {"error", "error", "ok", "error", "error"}) {
        fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, ScriptedAnswer::json({{"status", status}}));
        ASSERT_TRUE(query());
    }
    EXPECT_TRUE(server.current()) << "an ok reply set the count back";
    EXPECT_EQ(client.functional_failures(), 2);

    fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH, ScriptedAnswer::json({{"status", "error"}}));
    const auto third = query();
    ASSERT_TRUE(third) << "the third error reply is still returned";
    EXPECT_EQ((*third)["status"], "error");
    EXPECT_EQ(server.current(), std::nullopt);
    EXPECT_EQ(client.functional_failures(), 0);
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[ELIGIBILITY]"),
        (std::vector<std::string>{
            "[ELIGIBILITY] le serveur retenu a échoué 3 fois de suite — abandon et redécouverte"}));

    // Not found and ambiguous are answers, never errors.
    client.note_elig_functional_result(nlohmann::json{{"status", "error"}});
    client.note_elig_functional_result(nlohmann::json{{"status", "not_found"}});
    EXPECT_EQ(client.functional_failures(), 0);
}

TEST_F(EligibilityClientClearTest, AClosedPortForgetsTheServer)
{
    server.set_eligibility_server(ServerAddress{.host = "127.0.0.1", .port = [] {
        const velmora::testing::FakeServer gone;
        return gone.port();
    }()});

    EXPECT_EQ(query(QDate(1950, 3, 5)), std::nullopt);

    EXPECT_EQ(server.current(), std::nullopt);
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[DISCOVERY] Serveur éligibilités perdu").size(), 1U);
    expect_identity_kept_private();
}

TEST_F(EligibilityClientClearTest, APlainReadTimeOutForgetsTheServer)
{
    EligibilityReadTimeout short_timeout{0.3};
    EligibilityClient impatient{server, channel, short_timeout, fake.token()};
    fake.queue_answer(ELIGIBILITIES_BY_NAME_PATH,
        ScriptedAnswer::json({{"status", "ok"}}).delayed_by(std::chrono::milliseconds(1500)));

    EXPECT_EQ(impatient.call_eligibilities_by_name({.nom = NOM, .prenom = PRENOM}), std::nullopt);

    EXPECT_EQ(server.current(), std::nullopt);
}

// ---- the non-patient GET ------------------------------------------------------------------------------------

TEST_F(EligibilityClientClearTest, EligibilityGetReturnsAnyStatusAndSendsParamsOnlyWhenGiven)
{
    const auto answer = client.eligibility_get("/products/map/meta",
        {.headers = {{"Authorization", "Bearer " + fake.token()}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << "the fake knows no product route";
    const auto sent = fake.http_requests("/products/map/meta");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent.front().target, "/products/map/meta");
    EXPECT_EQ(sent.front().header("Authorization"), "Bearer " + fake.token());

    ASSERT_TRUE(client.eligibility_get("/products/resolve", {.params = {{"cip", "3400930000001"}}}));
    EXPECT_EQ(fake.http_requests("/products/resolve").front().query_value("cip"), "3400930000001");

    server.lose();
    EXPECT_EQ(client.eligibility_get("/products/map/meta"), std::nullopt);
}

} // namespace
} // namespace velmora::counter
