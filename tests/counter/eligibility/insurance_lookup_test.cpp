// The insurance lookup against the fake pharmacy server: the three answers made on the workstation
// (no_identity, offline, outdated), the server's answer returned unchanged, the optional birth date, the token
// over HTTPS, the server record left as it was, and log lines that carry no identity and no insurance value.

#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/process/app_log.h"
#include "counter/eligibility/insurance_lookup.h"
#include "support/fake_eligibility_server.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace insurance_lookup_test {

using velmora::testing::FakeEligibilityOptions;
using velmora::testing::FakeEligibilityServer;
using testing::FakePatient;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// These constants fill the fake's record, the lookups and the log search alike, so a log line that
// quotes the request or the answer is caught by the same strings.
constexpr const char* NOM = "DUPONTEL";
constexpr const char* PRENOM = "Marguerite";
constexpr const char* NIR = "2500375123456";
constexpr const char* ORGANISME = "013410000";

// The tests compare whole JSON objects, so an answer holding any key besides `status` does not
// equal this one.
nlohmann::json status(const char* value)
{
    return {{"status", value}};
}

class InsuranceLookupTest : public ::testing::Test {
protected:
    // The members, `lookup` included, are built before this body runs, so the address set at its
    // end reaches a lookup that already exists. The parameter lets a derived fixture start the
    // fake with other options before the record is added.
    explicit InsuranceLookupTest(FakeEligibilityOptions options = {.https = true})
        : fake(options)
    {
        fake.add_patient(FakePatient{
            .nom = NOM,
            .prenom = PRENOM,
            .dob = "05/03/1950",
            .assurance = {{"nir", NIR}, {"organisme", ORGANISME}, {"rang", 1}},
        });
        ServerAddress address{.host = "127.0.0.1", .port = fake.port()};
        // Port and fingerprint go in together. Without a TLS port the address keeps only its plain
        // port, and the lookup goes out in clear, as in OutdatedServerTest.
        if (fake.tls_port()) {
            address.tls_port = *fake.tls_port();
            address.tls_fingerprint = fake.fingerprint();
        }
        server.set_eligibility_server(address);
    }

    // HTTPS requests come first, then the clear ones, so the result is not in order of arrival. It
    // serves tests that count requests whatever the channel.
    std::vector<testing::RecordedRequest> sent() const
    {
        auto all = fake.https_requests(ASSURANCE_PATH);
        const auto clear = fake.http_requests(ASSURANCE_PATH);
        all.insert(all.end(), clear.begin(), clear.end());
        return all;
    }

    // Searches both captured loggers, since the channel writes lines of its own under another
    // name. Call it after the lookups: it sees only what has been logged so far.
    void expect_nothing_private_logged() const
    {
        for (const auto* capture : {&log, &channel_log}) {
            for (const auto& line : capture->lines()) {
                for (const std::string secret : {NOM, PRENOM, "05/03/1950", NIR, ORGANISME}) {
                    EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
                }
            }
        }
    }

    // Declaration order matters here: the captures exist before anything that may log, `folder`
    // before the pin path built from it, and `fake` before `lookup`, whose initializer calls
    // `fake.token()`.
    LogCapture log{APP_LOGGER_NAME};
    LogCapture channel_log{"tls_client"};
    QTemporaryDir folder;
    FakeEligibilityServer fake;
    // The pin file lies in this test's own temporary folder, so pins kept by another test cannot
    // change the outcome.
    infra::TlsClient channel{std::make_shared<core::ManualClock>(),
        std::filesystem::path(folder.path().toStdString()) / "tls_pins.json"};
    EligibilityServer server;
    EligibilityReadTimeout read_timeout;
    InsuranceLookup lookup{server, channel, read_timeout, fake.token()};
};

// Only `without_assurance` is set, so `https` keeps the default of the options struct instead of
// the `true` of the base fixture.
class OutdatedServerTest : public InsuranceLookupTest {
protected:
    OutdatedServerTest()
        : InsuranceLookupTest(FakeEligibilityOptions{.without_assurance = true})
    {
    }
};

TEST_F(InsuranceLookupTest, AMissingNameOrFirstNameSendsNothing)
{
    // One missing half of the name is enough, and a birth date does not make up for it. The count
    // below covers the whole fake, so a call to another route would show too.
    EXPECT_EQ(lookup.bon_grippe_assurance(NOM, "", "05/03/1950"), status("no_identity"));
    EXPECT_EQ(lookup.bon_grippe_assurance("", PRENOM, ""), status("no_identity"));
    EXPECT_EQ(fake.request_count(), 0U);
}

TEST_F(InsuranceLookupTest, NoServerKnownIsOfflineWithoutACall)
{
    // The constructor has already given an address, so this also shows that the lookup consults
    // `server` at call time. The name is complete, which leaves the lack of a server as the only
    // reason for the status.
    server.lose();
    EXPECT_EQ(lookup.bon_grippe_assurance(NOM, PRENOM, ""), status("offline"));
    EXPECT_EQ(fake.request_count(), 0U);
}

TEST_F(InsuranceLookupTest, TheServersAnswerComesBackUnchangedOverHttpsWithTheToken)
{
    const auto answer = lookup.bon_grippe_assurance(NOM, PRENOM, "05/03/1950");

    // `naissance` comes back beside the three values given to the fake, and `rang` stays a number.
    // Comparing the whole object catches a key dropped, added or converted on the way.
    EXPECT_EQ(answer, (nlohmann::json{{"status", "ok"}, {"nir", NIR}, {"organisme", ORGANISME}, {"rang", 1},
                          {"naissance", "05/03/1950"}}));
    const auto requests = fake.https_requests(ASSURANCE_PATH);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests.front().header("Authorization"), "Bearer " + fake.token());
    EXPECT_EQ(requests.front().query, (testing::NameValues{{"nom", NOM}, {"prenom", PRENOM}, {"dob", "05/03/1950"}}));
    // The line says whether `nir` and `organisme` hold something, not what they hold. Comparing
    // the full list also proves that one lookup writes one such line.
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[BON-GRIPPE]"),
        (std::vector<std::string>{"[BON-GRIPPE] assurance status=ok nir=True organisme=True"}));
    expect_nothing_private_logged();
}

TEST_F(InsuranceLookupTest, EachLineNamesWhoAsked)
{
    // Only one answer is queued: the first call gets the 503, and the second falls back to the
    // fake's own record. That yields one failure line and one success line, both under the tag
    // chosen by the last argument.
    fake.queue_answer(ASSURANCE_PATH, ScriptedAnswer::json({{"detail", "busy"}}, 503));
    lookup.assurance(NOM, PRENOM, "05/03/1950", INSURANCE_FOR_INTERVIEW);
    lookup.assurance(NOM, PRENOM, "05/03/1950", INSURANCE_FOR_INTERVIEW);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[ENTRETIEN]"),
        (std::vector<std::string>{"[ENTRETIEN] serveur local HTTP 503",
            "[ENTRETIEN] assurance status=ok nir=True organisme=True"}));
    EXPECT_TRUE(log.messages_starting(spdlog::level::info, "[BON-GRIPPE]").empty())
        << "a step panel's completion is no flu voucher";
    expect_nothing_private_logged();
}

TEST_F(InsuranceLookupTest, AnEmptyBirthDateIsNotSent)
{
    EXPECT_EQ(lookup.bon_grippe_assurance(NOM, PRENOM, "")["status"], "ok");
    ASSERT_EQ(sent().size(), 1U);
    // `nullopt` means the parameter is absent; a `dob=` with an empty value would be a different
    // request.
    EXPECT_EQ(sent().front().query_value("dob"), std::nullopt);
}

TEST_F(InsuranceLookupTest, ServerAnswersMapToTheVoucherStatuses)
{
    // Each answer is checked twice, by what the caller receives and by what is logged. The two can
    // differ: an empty `nir` is returned as it came but logged as `nir=False`.
    struct Case {
        ScriptedAnswer answer;
        nlohmann::json expected;
        std::string logged; // the [BON-GRIPPE] line
    };
    // The HTML answer contains the name, so the final log search proves that a parse failure does
    // not quote the body. The padded answer exceeds the limit by 27 bytes: 25 before the padding
    // and 2 after it. The 100 nested arrays are well-formed JSON, so it is their depth that is
    // refused. The status of 5000 characters is returned whole, while the log keeps its first 200
    // and states the size.
    const std::vector<Case> cases{
        {ScriptedAnswer::json({{"detail", "busy"}}, 503), status("offline"), "[BON-GRIPPE] serveur local HTTP 503"},
        {ScriptedAnswer::json({{"status", "not_found"}}), status("not_found"),
            "[BON-GRIPPE] assurance status=not_found nir=False organisme=False"},
        {ScriptedAnswer::json({{"status", "ok"}, {"nir", ""}, {"organisme", ORGANISME}}),
            {{"status", "ok"}, {"nir", ""}, {"organisme", ORGANISME}},
            "[BON-GRIPPE] assurance status=ok nir=False organisme=True"},
        {ScriptedAnswer::text(std::string("<html>") + NOM + "</html>", 200, "text/html"), status("offline"),
            "[BON-GRIPPE] serveur local injoignable : JSONDecodeError"},
        {ScriptedAnswer::json({NOM}), status("offline"),
            "[BON-GRIPPE] serveur local injoignable : UnexpectedAnswerType"},
        {ScriptedAnswer::text(R"({"status": "ok", "pad": ")" + std::string(PATIENT_REPLY_MAX_BYTES, 'a') + "\"}", 200,
             "application/json"),
            status("offline"), "[BON-GRIPPE] serveur local injoignable : AnswerTooLarge"},
        {ScriptedAnswer::json({{"status", std::string(5000, 'x')}}), {{"status", std::string(5000, 'x')}},
            "[BON-GRIPPE] assurance status=" + std::string(200, 'x') + "\u2026 (5000 octets) nir=False organisme=False"},
        {ScriptedAnswer::text(R"({"status": "ok", "nir": )" + std::string(100, '[') + std::string(100, ']') + "}",
             200, "application/json"),
            status("offline"), "[BON-GRIPPE] serveur local injoignable : JSONDecodeError"},
    };
    for (const auto& test : cases) {
        fake.queue_answer(ASSURANCE_PATH, test.answer);
        // The capture keeps the lines of earlier turns, so the count is taken before each lookup
        // and must grow by exactly one.
        const auto before = log.messages_starting(spdlog::level::info, "[BON-GRIPPE]").size();
        EXPECT_EQ(lookup.bon_grippe_assurance(NOM, PRENOM, "05/03/1950"), test.expected) << test.answer.body;
        const auto lines = log.messages_starting(spdlog::level::info, "[BON-GRIPPE]");
        // This must stop the test on failure, because `lines.back()` below needs a non-empty list.
        ASSERT_EQ(lines.size(), before + 1) << test.answer.body;
        EXPECT_EQ(lines.back(), test.logged);
    }
    // Five of the eight answers above ended as `offline`, and the address is still there.
    EXPECT_TRUE(server.current()) << "the lookup never forgets the server";
    expect_nothing_private_logged();
}

TEST_F(OutdatedServerTest, AServerWithoutTheRouteIsOutdated)
{
    EXPECT_EQ(lookup.bon_grippe_assurance(NOM, PRENOM, ""), status("outdated"));
    // One request did go out, in clear, so `outdated` comes from the server's reply and not from a
    // check made beforehand.
    EXPECT_EQ(fake.http_requests(ASSURANCE_PATH).size(), 1U);
}

TEST_F(InsuranceLookupTest, AnUnreachableServerIsOfflineAndStaysTheServerInUse)
{
    // The temporary server takes a port and is destroyed when the lambda returns, which leaves a
    // port where nothing listens. No TLS port is given, so only a clear attempt is possible.
    const ServerAddress gone_address{.host = "127.0.0.1", .port = [] {
        const velmora::testing::FakeServer gone;
        return gone.port();
    }()};
    server.set_eligibility_server(gone_address);

    EXPECT_EQ(lookup.bon_grippe_assurance(NOM, PRENOM, "05/03/1950"), status("offline"));

    EXPECT_EQ(server.current(), gone_address);
    expect_nothing_private_logged();
}

TEST_F(InsuranceLookupTest, WhileTlsIsRequiredAFailedHttpsAttemptIsNeverReplayedInClear)
{
    ServerAddress address = *server.current();
    // The ports stay right and only the expected fingerprint changes, so the HTTPS attempt fails
    // on the certificate although the fake is running and could answer in clear.
    address.tls_fingerprint = std::string(64, '0');
    server.set_eligibility_server(address);
    channel.exiger_tls(true);

    EXPECT_EQ(lookup.bon_grippe_assurance(NOM, PRENOM, ""), status("offline"));

    // The zero covers both channels: the HTTPS attempt broke off before a request was recorded,
    // and no clear one followed.
    EXPECT_EQ(fake.request_count(), 0U);
    EXPECT_TRUE(server.current());
}

} // namespace
} // namespace velmora::counter
