// The pinned TLS channel against fake HTTPS and HTTP servers on 127.0.0.1: the fingerprint decides, failures
// fall back to HTTP (never for a patient route while TLS is required), the cool-down skips HTTPS for a while,
// announced fingerprints are pinned, and every outcome is counted.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "infra/tls_client.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/test_certificates.h"

namespace velmora::infra {

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of the
// type and not in the nested test namespace; otherwise a failure would print raw bytes instead of
// named counters.
static void PrintTo(const TlsCounterValues& v, std::ostream* out)
{
    *out << "{https " << v.https << ", http " << v.http << ", tls_failed " << v.tls_failed << ", pin_changed "
         << v.pin_changed << ", tls_skipped " << v.tls_skipped << ", clair_refuse " << v.clair_refuse << "}";
}

static void PrintTo(Channel channel, std::ostream* out)
{
    *out << to_string(channel);
}

namespace tls_client_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;
using velmora::testing::TestCertificate;
using namespace std::chrono_literals;

const std::string HOST = "127.0.0.1";
// The caller's own time-outs, which the HTTP call uses. A request's tls_timeout is separate and
// applies to the HTTPS attempt alone.
constexpr core::HttpTimeouts CALLER_TIMEOUT{.connect_seconds = 2.0, .read_seconds = 2.0};

// A port on which nothing listens: that of a server that has just stopped.
int closed_port()
{
    // The port is read before the server is destroyed on return, so the caller receives a number
    // that was in use a moment ago and now refuses connections.
    const FakeServer gone;
    return gone.port();
}

// One client facing an HTTPS and an HTTP server that give the same answers on the same paths. The
// answer therefore does not reveal the channel; the tests read it from result.channel and from
// each server's request count.
class TlsClientTest : public ::testing::Test {
protected:
    TlsClientTest()
    {
        for (FakeServer* server : {&https_server, &http_server}) {
            server->answer_json("GET", "/patient/eligibilities-by-name", {{"canal", "meme"}});
            server->answer_json("GET", "/products/resolve", {{"produit", "ok"}});
        }
    }

    // An absent fingerprint is replaced by the right one, so HTTPS works by default. An empty
    // string is a value and is kept, which is how a test announces a server without a fingerprint.
    ChannelRequest call(std::string path, std::optional<std::string> fingerprint = std::nullopt) const
    {
        return ChannelRequest{
            .path = std::move(path),
            .host = HOST,
            .port = http_server.port(),
            .tls_port = https_server.port(),
            .fingerprint = fingerprint.value_or(TestCertificate::shared().sha256),
            .options = {.params = {{"nom", "DUPONT"}}, .headers = {{"Authorization", "Bearer t0k"}},
                .timeout = CALLER_TIMEOUT},
        };
    }

    // Makes the HTTPS server too slow for a short read time-out: the attempt fails with a time-out.
    ChannelRequest timing_out(ChannelRequest request)
    {
        // The answer takes 600 ms against a read time-out of 200 ms. It stays set on the server
        // for that path after this call, until a test puts another answer in its place.
        https_server.answer("GET", request.path, ScriptedAnswer::json({{"late", true}}).delayed_by(600ms));
        request.tls_timeout = core::HttpTimeouts{.connect_seconds = 1.0, .read_seconds = 0.2};
        return request;
    }

    // The host and port key under which both the pins file and the cool-down snapshot list the
    // HTTPS server.
    std::string pin_name() const { return pin_key(HOST, https_server.port()); }

    // The order of these members matters: pins_path is built from dir, and client from clock and
    // pins_path. Destruction runs the other way, so the client is gone before its directory is
    // removed.
    QTemporaryDir dir;
    // The "config" folder does not exist at first; the client creates it when it writes its first
    // pin.
    std::filesystem::path pins_path = std::filesystem::path(dir.path().toStdString()) / "config" / "tls_pins.json";
    // Drives the cool-down, which elapses only when a test advances it. Network time-outs run in
    // real time and do not move this clock, so the remaining seconds can be compared exactly.
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    FakeServer https_server{TestCertificate::shared()};
    FakeServer http_server;
    TlsClient client{clock, pins_path};
};

TEST(TlsRoutePatient, PlainCaseSensitivePrefixOfThePathBeforeItsQuery)
{
    // The match is on the start of the text and not on whole segments, so "/patients" and
    // "/patientele/x" count as patient routes too. What follows the first "?" is ignored:
    // "/x?/patient" is not one. Neither are a path in another case or one without its leading
    // slash.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/patient/assurance?nom=X", true},
        {"/patient/eligibilities-by-name", true},
        {"/patients", true},
        {"/patientele/x", true},
        {"/debug/patient/1", true},
        {"/debug/household", true},
        {"/debug/household/members", true},
        {"/diagnostics/foyer", true},
        {"/products/map.db", false},
        {"", false},
        {"/Patient/assurance", false},
        {"/debug/Household", false},
        {"/x?/patient", false},
        {"?/patient", false},
        {"patient", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(route_patient(path), expected) << '"' << path << '"';
    }
}

TEST(TlsStats, AFreshChannelCountsNothingAndSuspendsNothing)
{
    const QTemporaryDir dir;
    const TlsClient client(std::make_shared<core::ManualClock>(), dir.filePath("tls_pins.json").toStdString());
    EXPECT_FALSE(client.tls_exige());
    // Compares the text, which fixes the order of the keys as well as the zeros. Without
    // suspensions, tls_cooldown is still present, as an empty object.
    EXPECT_EQ(to_json(client.stats_snapshot()).dump(),
        R"({"https":0,"http":0,"tls_failed":0,"pin_changed":0,"tls_skipped":0,"clair_refuse":0,"tls_cooldown":{}})");
}

TEST_F(TlsClientTest, EachFormOfTheRightFingerprintIsAcceptedOverHttps)
{
    const auto& certificate = TestCertificate::shared();
    // The announced text does not say which digest it is. The 64, 40 and 32 hex digits of SHA-256,
    // SHA-1 and MD5 differ in length, and colons and upper case must make no difference.
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"sha256", certificate.sha256},
        {"sha1", certificate.sha1},
        {"md5", certificate.md5},
        {"sha256 upper case with colons", testing::colon_separated_upper(certificate.sha256)},
    };
    for (const auto& [label, fingerprint] : forms) {
        const auto result = client.request(call("/patient/eligibilities-by-name", fingerprint));
        ASSERT_TRUE(result.answer) << label;
        EXPECT_EQ(result.channel, Channel::Https) << label;
        EXPECT_EQ(result.answer->json(), nlohmann::json({{"canal", "meme"}})) << label;
    }
    EXPECT_EQ(https_server.request_count(), forms.size());
    EXPECT_EQ(http_server.request_count(), 0U);
    // The query parameter and the header come from the request's options, and have to reach the
    // server over HTTPS just as they would over HTTP.
    const auto sent = https_server.requests().front();
    EXPECT_EQ(sent.query_value("nom"), "DUPONT");
    EXPECT_EQ(sent.header("Authorization"), "Bearer t0k");
    // Each new form of the same fingerprint replaces the pin.
    EXPECT_EQ(client.stats_snapshot().counters, (TlsCounterValues{.https = 4, .pin_changed = 3}));
}

TEST_F(TlsClientTest, AWrongFingerprintIsRefusedInTheHandshakeAndTheCallFallsBackToHttp)
{
    const LogCapture log("tls_client");
    const auto result = client.request(call("/patient/eligibilities-by-name", TestCertificate::other().sha256));

    ASSERT_TRUE(result.answer);
    EXPECT_EQ(result.channel, Channel::Http);
    // The certificate is compared during the handshake, before the request is written, so the
    // bearer token does not reach a server with another certificate.
    EXPECT_EQ(https_server.request_count(), 0U) << "a request reached a server whose certificate does not match";
    ASSERT_EQ(http_server.request_count(), 1U);
    EXPECT_EQ(http_server.requests().front().header("Authorization"), "Bearer t0k");

    const auto snapshot = client.stats_snapshot();
    // The failed attempt and the fallback are counted separately. pin_changed stays 0, because the
    // first fingerprint seen for a server is not a change.
    EXPECT_EQ(snapshot.counters, (TlsCounterValues{.https = 0, .http = 1, .tls_failed = 1}));
    EXPECT_EQ(snapshot.tls_cooldown, (CooldownState{{pin_name(), 60}})); // a connection failure
    // The reason between the parentheses comes from the failed connection, so only the text around
    // it is checked.
    const auto lines = log.messages_starting(spdlog::level::debug, "[TLS] HTTPS indisponible sur " + pin_name() + " (");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines.front().ends_with(") — repli HTTP")) << lines.front();
}

TEST_F(TlsClientTest, FingerprintsOfUnusableLengthFailAsConnectionFailuresAndFallBack)
{
    // The first has 63 hex digits, one short of a SHA-256; the second keeps only two hex digits
    // once the rest is dropped. Neither length belongs to a supported digest.
    for (const std::string& fingerprint : {TestCertificate::shared().sha256.substr(1), std::string("zz:11")}) {
        const auto result = client.request(call("/products/resolve", fingerprint));
        EXPECT_EQ(result.channel, Channel::Http) << fingerprint;
    }
    const auto snapshot = client.stats_snapshot();
    // Two failures mean that the second fingerprint was tried although the first had just
    // suspended HTTPS on the same host and port. A new fingerprint is thus not held back by the
    // suspension of an old one.
    EXPECT_EQ(snapshot.counters.tls_failed, 2);
    EXPECT_EQ(snapshot.tls_cooldown, (CooldownState{{pin_name(), 60}})); // each armed 60 s for its own key
}

TEST_F(TlsClientTest, WithoutAnnouncedTlsOneHttpCallIsMade)
{
    auto without_port = call("/products/resolve");
    // HTTPS needs both a port and a fingerprint. One request lacks the port, the other the
    // fingerprint, and either gap is enough to go straight to HTTP.
    without_port.tls_port.reset();
    auto without_fingerprint = call("/products/resolve", "");
    for (const auto& request : {without_port, without_fingerprint}) {
        const auto result = client.request(request);
        ASSERT_TRUE(result.answer);
        EXPECT_EQ(result.channel, Channel::Http);
    }
    EXPECT_EQ(https_server.request_count(), 0U);
    EXPECT_EQ(http_server.requests_to("GET", "/products/resolve").size(), 2U);
    // No tls_failed and no tls_skipped: a server that announces no TLS is neither a failure nor a
    // suspension.
    EXPECT_EQ(client.stats_snapshot().counters, (TlsCounterValues{.http = 2}));
    EXPECT_FALSE(std::filesystem::exists(pins_path)) << "nothing to pin without an HTTPS attempt";
}

TEST_F(TlsClientTest, RequiredTlsRefusesAPatientCallInClearButNotOtherRoutes)
{
    client.exiger_tls(true);
    ASSERT_TRUE(client.tls_exige());
    const LogCapture log("tls_client");

    auto no_tls = call("/patient/assurance");
    // Nothing is announced for HTTPS, so clear HTTP is the only way left; the call must then end
    // without an answer, and the HTTP server must not see it.
    no_tls.tls_port.reset();
    const auto refused = client.request(no_tls);
    EXPECT_FALSE(refused.answer);
    EXPECT_EQ(refused.channel, Channel::None);
    EXPECT_EQ(http_server.request_count(), 0U);
    EXPECT_EQ(log.messages(spdlog::level::debug),
        std::vector<std::string>{"[TLS] appel patient non rejoué en clair (coupure demandée) : /patient/assurance"});

    const auto wrong = TestCertificate::other().sha256;
    // The other road to the same refusal: HTTPS is announced and tried, fails on the fingerprint,
    // and the replay in clear is withheld.
    const auto patient_after_failure = client.request(call("/patient/eligibilities-by-name", wrong));
    EXPECT_FALSE(patient_after_failure.answer);
    EXPECT_EQ(http_server.request_count(), 0U);

    // Same wrong fingerprint and same requirement, but the path is no patient route, so it may
    // still go in clear.
    const auto product = client.request(call("/products/resolve", wrong));
    EXPECT_EQ(product.channel, Channel::Http);
    EXPECT_EQ(http_server.request_count(), 1U);

    client.exiger_tls(false);
    // The request refused at the start now passes, so the requirement is looked up at each call
    // and leaves no lasting block. The refusals counted are the two patient calls.
    EXPECT_EQ(client.request(no_tls).channel, Channel::Http);
    EXPECT_EQ(client.stats_snapshot().counters.clair_refuse, 2);
}

TEST_F(TlsClientTest, AFailedAttemptSuspendsHttpsForItsCoolDownThenHttpsIsTriedAgain)
{
    const auto slow = timing_out(call("/patient/eligibilities-by-name"));
    // The caller still gets an answer: the HTTP server replies at once, and only the HTTPS attempt
    // ran into its 200 ms.
    EXPECT_EQ(client.request(slow).channel, Channel::Http);
    EXPECT_EQ(https_server.request_count(), 1U);
    EXPECT_EQ(client.stats_snapshot().tls_cooldown, (CooldownState{{pin_name(), 60}})); // time-out: connection kind

    // One second short of the 60, so the suspension still holds and the next call counts as
    // tls_skipped, not as a second failure.
    clock->advance(59.0);
    EXPECT_EQ(client.request(slow).channel, Channel::Http);
    EXPECT_EQ(https_server.request_count(), 1U) << "HTTPS was tried during the cool-down";
    EXPECT_EQ(client.stats_snapshot().counters, (TlsCounterValues{.http = 2, .tls_failed = 1, .tls_skipped = 1}));

    // A patient call that may not fall back tries HTTPS even under cool-down.
    client.exiger_tls(true);
    // The attempt fails again on the slow answer and may not be replayed, hence no channel. Being
    // a second failure in a row, it lengthens the suspension from 60 s to 300 s.
    EXPECT_EQ(client.request(slow).channel, Channel::None);
    EXPECT_EQ(https_server.request_count(), 2U);
    EXPECT_EQ(client.stats_snapshot().tls_cooldown, (CooldownState{{pin_name(), 300}})); // second failure
    client.exiger_tls(false);

    // Once the suspension has passed, HTTPS is tried again; any answer, 500 included, clears the cool-down.
    clock->advance(300.0);
    // An error status still proves that the channel works, so it is returned as it is, over HTTPS,
    // and is not replayed over HTTP.
    https_server.answer("GET", "/patient/eligibilities-by-name", ScriptedAnswer::json({{"erreur", 1}}, 500));
    const auto answered = client.request(slow);
    ASSERT_TRUE(answered.answer);
    EXPECT_EQ(answered.channel, Channel::Https);
    EXPECT_EQ(answered.answer->status, 500);
    EXPECT_TRUE(client.stats_snapshot().tls_cooldown.empty());

    // The count starts again from zero: the next failure arms the first step.
    https_server.answer("GET", "/patient/eligibilities-by-name", ScriptedAnswer::json({}).delayed_by(600ms));
    client.request(slow);
    EXPECT_EQ(client.stats_snapshot().tls_cooldown, (CooldownState{{pin_name(), 60}}));
    // Three failures: the first call, the one under required TLS and the last. Three HTTP answers:
    // the first call, the one during the cool-down and the last. The single HTTPS answer is the
    // 500.
    EXPECT_EQ(client.stats_snapshot().counters,
        (TlsCounterValues{.https = 1, .http = 3, .tls_failed = 3, .tls_skipped = 1, .clair_refuse = 1}));
}

TEST_F(TlsClientTest, ADownloadsTlsTimeoutAppliesToHttpsOnlyAndTheFallbackKeepsTheCallersTimeout)
{
    // Both servers take 500 ms. That is too long for the 0.2 s of the HTTPS attempt but well
    // within the caller's 2 s, so a fallback that inherited tls_timeout would fail here.
    https_server.answer("GET", "/products/map.db", ScriptedAnswer::text("late", 200).delayed_by(500ms));
    http_server.answer("GET", "/products/map.db", ScriptedAnswer::text("map", 200).delayed_by(500ms));

    auto download = call("/products/map.db");
    download.tls_timeout = core::HttpTimeouts{.connect_seconds = TLS_CONNECT_TIMEOUT, .read_seconds = 0.2};
    const auto result = client.request(download);
    ASSERT_TRUE(result.answer) << "the HTTP call did not use the caller's own time-out";
    EXPECT_EQ(result.channel, Channel::Http);
    EXPECT_EQ(result.answer->body, "map");
    EXPECT_EQ(client.stats_snapshot().counters.tls_failed, 1);

    // Once the cool-down has passed, a longer tls_timeout lets the same slow HTTPS answer through.
    clock->advance(60.0);
    // 1.5 s is now enough for the 500 ms answer. The different body, "late" instead of "map",
    // confirms which server replied.
    download.tls_timeout = core::HttpTimeouts{.connect_seconds = TLS_CONNECT_TIMEOUT, .read_seconds = 1.5};
    const auto over_tls = client.request(download);
    ASSERT_TRUE(over_tls.answer);
    EXPECT_EQ(over_tls.channel, Channel::Https);
    EXPECT_EQ(over_tls.answer->body, "late");
}

// A server that answers one byte at a time, so that no read time-out ever fires.
ScriptedAnswer trickling_answer()
{
    // About 4000 bytes at 50 ms each take some 200 s. The spaces keep the body valid JSON, so only
    // the time can make the call fail.
    return ScriptedAnswer::text("{}" + std::string(4000, ' '), 200, "application/json").trickling(50ms);
}

// Measures real elapsed time, since the client's manual clock stands still while the network
// waits.
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(TlsClientTest, AnHttpsAttemptWithoutADeadlineOfItsOwnIsHeldToItsTwoTimeOutsTogether)
{
    https_server.answer("GET", "/patient/eligibilities-by-name", trickling_answer());
    auto request = call("/patient/eligibilities-by-name");
    // A byte arrives each 50 ms, well inside the 0.3 s read time-out, so that limit alone would
    // not end the attempt. The two values added together, 0.5 s, bound it as a whole.
    request.tls_timeout = core::HttpTimeouts{.connect_seconds = 0.2, .read_seconds = 0.3};

    const auto start = std::chrono::steady_clock::now();
    const auto result = client.request(request);
    EXPECT_LT(seconds_since(start), 3.0) << "the attempt waited out the trickle";
    ASSERT_TRUE(result.answer);
    EXPECT_EQ(result.channel, Channel::Http);
    EXPECT_EQ(result.answer->json(), (nlohmann::json{{"canal", "meme"}}));
    // An attempt cut off by its total bound counts as a normal TLS failure and leaves room for the
    // HTTP fallback.
    EXPECT_EQ(client.stats_snapshot().counters, (TlsCounterValues{.http = 1, .tls_failed = 1}));
}

TEST_F(TlsClientTest, TheCallsWholeBoundCoversBothAttemptsTheFallbackGettingWhatIsLeft)
{
    for (FakeServer* server : {&https_server, &http_server}) {
        server->answer("GET", "/patient/eligibilities-by-name", trickling_answer());
    }
    auto request = call("/patient/eligibilities-by-name");
    request.tls_timeout = core::HttpTimeouts{.connect_seconds = 0.3, .read_seconds = 0.4};
    // The HTTPS attempt may take 0.3 + 0.4 = 0.7 s of these 1.5 s, which leaves about 0.8 s for
    // HTTP. That server trickles too, so the call ends without an answer.
    request.options.call_deadline_seconds = 1.5;

    const auto start = std::chrono::steady_clock::now();
    const auto result = client.request(request);
    const double took = seconds_since(start);
    EXPECT_FALSE(result.answer);
    EXPECT_EQ(result.channel, Channel::None);
    EXPECT_EQ(http_server.requests_to("GET", "/patient/eligibilities-by-name").size(), 1U)
        << "the fallback had the rest of the bound";
    // The HTTPS attempt alone would end near 0.7 s. Reaching 1.4 s shows that the fallback really
    // used the remainder and was not given up early.
    EXPECT_GE(took, 1.4);
    EXPECT_LT(took, 4.0) << "the fallback was not held to what the attempt left";
}

TEST_F(TlsClientTest, ABoundSpentByTheHttpsAttemptSendsNothingInClear)
{
    https_server.answer("GET", "/patient/eligibilities-by-name", trickling_answer());
    auto request = call("/patient/eligibilities-by-name");
    request.tls_timeout = core::HttpTimeouts{.connect_seconds = 1.0, .read_seconds = 2.0};
    // Shorter than the 3 s that the two TLS time-outs allow, so the whole call's bound cuts the
    // attempt and leaves nothing for a fallback.
    request.options.call_deadline_seconds = 0.5;

    const auto start = std::chrono::steady_clock::now();
    const auto result = client.request(request);
    EXPECT_LT(seconds_since(start), 4.0);
    EXPECT_FALSE(result.answer);
    // TLS is not required in this test, so the patient path alone would not prevent a fallback;
    // what stops it is the exhausted bound.
    EXPECT_TRUE(http_server.requests().empty());
    EXPECT_EQ(client.stats_snapshot().counters, (TlsCounterValues{.tls_failed = 1}));
}

TEST_F(TlsClientTest, WhenBothChannelsFailTheCallGetsNoAnswer)
{
    const LogCapture log("tls_client");
    auto request = call("/products/resolve");
    // Both ports belong to servers already stopped, so each channel is refused at once and no
    // time-out is involved.
    request.tls_port = closed_port();
    request.port = closed_port();
    const auto result = client.request(request);
    EXPECT_FALSE(result.answer);
    EXPECT_EQ(result.channel, Channel::None);
    const auto snapshot = client.stats_snapshot();
    // The http counter stays 0: it counts calls answered over HTTP, not those attempted.
    EXPECT_EQ(snapshot.counters, (TlsCounterValues{.tls_failed = 1}));
    EXPECT_EQ(snapshot.tls_cooldown.size(), 1U);
    // Only the delay is compared, because the key is built from the closed port and so differs
    // from pin_name().
    EXPECT_EQ(snapshot.tls_cooldown.front().second, 60);
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[TLS] serveur injoignable en HTTP aussi (").size(), 1U);
}

TEST_F(TlsClientTest, AnnouncedFingerprintsArePinnedAndAChangeIsAcceptedLoggedAndCounted)
{
    const auto& certificate = TestCertificate::shared();
    // Reads the file afresh at each call, and gives a marker when it is absent so that the
    // comparison fails with a clear text.
    const auto file_text = [this] { return core::read_file_bytes(pins_path).value_or("<missing>"); };
    const LogCapture log("tls_client");

    EXPECT_EQ(client.request(call("/products/resolve", certificate.sha256)).channel, Channel::Https);
    // The exact layout counts: an indentation of one space and no newline at the end.
    EXPECT_EQ(file_text(), "{\n \"" + pin_name() + "\": \"" + certificate.sha256 + "\"\n}");
    EXPECT_EQ(client.pinned_fingerprint(HOST, https_server.port()), certificate.sha256);
    EXPECT_EQ(log.messages(spdlog::level::info),
        std::vector<std::string>{
            "[TLS] empreinte du serveur " + pin_name() + " épinglée (" + certificate.sha256.substr(0, 16) + "…)"});

    // With the file gone, a needless rewrite would show by bringing it back. The pin itself is
    // still known in memory, so the same fingerprint is neither written nor logged again.
    std::filesystem::remove(pins_path);
    client.request(call("/products/resolve", certificate.sha256));
    EXPECT_FALSE(std::filesystem::exists(pins_path)) << "an unchanged pin was written again";
    EXPECT_EQ(log.lines().size(), 1U);

    // The same certificate announced in another form: it still matches, but the pin counts as changed.
    const auto shown = testing::colon_separated_upper(certificate.sha256);
    // The certificate check ignores case and colons, while the pin is compared as text. So the
    // call succeeds over HTTPS and still raises the change warning, which shows the first 16
    // characters of both forms.
    EXPECT_EQ(client.request(call("/products/resolve", shown)).channel, Channel::Https);
    EXPECT_EQ(client.stats_snapshot().counters.pin_changed, 1);
    EXPECT_EQ(client.pinned_fingerprint(HOST, https_server.port()), shown);
    EXPECT_EQ(file_text(), "{\n \"" + pin_name() + "\": \"" + shown + "\"\n}");
    EXPECT_EQ(log.messages(spdlog::level::warn),
        std::vector<std::string>{"[TLS] empreinte du serveur " + pin_name() + " CHANGÉE ("
            + certificate.sha256.substr(0, 16) + "… → " + shown.substr(0, 16)
            + "…) — cause attendue : réinstallation du serveur. Acceptée et signalée."});

    // The certificate is always checked against the announced fingerprint, whatever the pin holds.
    EXPECT_EQ(client.request(call("/products/resolve", TestCertificate::other().sha256)).channel, Channel::Http);
    // The pin follows what is announced even when the handshake then fails, so this refused
    // fingerprint is the second change after the colon form.
    EXPECT_EQ(client.stats_snapshot().counters.pin_changed, 2);
}

TEST_F(TlsClientTest, RememberFingerprintReportsOnlyARealChange)
{
    // An empty fingerprint is not stored, so it cannot wipe out or create a pin. The lookup for an
    // unknown server gives an empty string.
    EXPECT_FALSE(client.remember_fingerprint("10.0.0.1", 8443, ""));
    EXPECT_EQ(client.pinned_fingerprint("10.0.0.1", 8443), "");
    // False also for the first fingerprint of a server, although it is stored: only replacing a
    // different one is a change.
    EXPECT_FALSE(client.remember_fingerprint("10.0.0.1", 8443, "aa"));
    EXPECT_FALSE(client.remember_fingerprint("10.0.0.1", 8443, "aa"));
    // The comparison is textual, so another case of the same digits counts as a change and
    // replaces the stored form.
    EXPECT_TRUE(client.remember_fingerprint("10.0.0.1", 8443, "AA"));
    EXPECT_FALSE(client.remember_fingerprint("10.0.0.1", 9443, "bb")); // another port is another server
    EXPECT_EQ(client.pinned_fingerprint("10.0.0.1", 8443), "AA");
    EXPECT_EQ(client.stats_snapshot().counters.pin_changed, 1);

    const TlsClient restarted(clock, pins_path); // pins outlive the process; counters do not
    EXPECT_EQ(const_cast<TlsClient&>(restarted).pinned_fingerprint("10.0.0.1", 9443), "bb");
    EXPECT_EQ(restarted.stats_snapshot().counters, TlsCounterValues{});
}

} // namespace
} // namespace velmora::infra
