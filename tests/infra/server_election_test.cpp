/*
 * Checks how one server is elected among several announced ones, from the bottom up: version
 * parsing, the verdict on a health body, the ranking of keys, then whole elections and the HTTP
 * probe. Elections that need fixed answers get a ScriptedProbe, which replies from a table without
 * a network, while the probe tests talk to a FakeServer on 127.0.0.1. The table must be filled
 * before probe() is called, because the closure takes its own copy. Reports are compared as dumped
 * JSON and warnings as exact French text, so a change of key order or wording breaks these tests.
 */
#include "infra/server_election.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/threads.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/test_certificates.h"

namespace velmora::infra {
namespace server_election_test {

using nlohmann::json;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// Flattens a parsed version to the digit text of its parts, so that a failed comparison prints
// readable strings. The digits stay text because a part may be longer than a 64-bit integer can
// hold.
std::vector<std::string> version_digits(const Version& version)
{
    std::vector<std::string> digits;
    for (const auto& part : version) {
        digits.push_back(part.digits());
    }
    return digits;
}

// With the default empty version, elect ranks and reports the server by the version its candidate
// announced; a non-empty one replaces the announced version.
HealthResult healthy(std::string version = {}, long long latency_ms = 10)
{
    return {.reachable = true, .healthy = true, .version = std::move(version), .detail = {}, .latency_ms = latency_ms};
}

// Carries no latency, since nothing was measured, and the same detail text that probe_health gives
// for a closed port.
HealthResult unreachable()
{
    return {.reachable = false, .healthy = false, .version = {}, .detail = "injoignable (connect)",
            .latency_ms = std::nullopt};
}

// A probe answering from a table keyed by "host:port", counting its calls.
struct ScriptedProbe {
    std::map<std::string, HealthResult> answers;
    // Shared by pointer so that calls counted in copies of the closure show up here. It is atomic
    // because elect can return while a probe is still blocked, so probes run on other threads than
    // the test's.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    // Copies the table as it stands now: answers added later are not seen by a closure already
    // handed out. The closure owns its copy and a share of the counter, so it may outlive this
    // object.
    HealthProbe probe() const
    {
        return [answers = answers, calls = calls](const std::string& host, long long port, double) {
            // Counts before the lookup, so a probe that ends by throwing is counted too.
            ++*calls;
            const auto found = answers.find(host + ":" + std::to_string(port));
            if (found == answers.end()) {
                // A missing entry throws instead of returning an unhealthy result, which is how
                // the tests exercise a probe that fails with an exception. elect puts this message
                // in the candidate's detail.
                throw std::runtime_error("pas de réponse prévue");
            }
            return found->second;
        };
    }
};

ServerCandidate candidate(const std::string& host, long long port, const std::string& version = {})
{
    return ServerCandidate::announced(host, port, std::nullopt, std::nullopt, version);
}

// ---- versions ---------------------------------------------------------------------------------------------

TEST(ParseVersion, KeepsTheDigitsOfEachPart)
{
    // The text is split at the dots and only the digits of each part are kept, joined together:
    // "3.1-beta2" gives "3" and then "1" with "2", hence "12". A part without digits becomes "0",
    // as in "1..2", and leading zeros go, so "010" is "10". Null and empty text both give a single
    // "0", and a JSON number is read through its text, so 2.5 has two parts.
    const struct {
        json value;
        std::vector<std::string> expected;
    } cases[] = {
        {"2.0.3", {"2", "0", "3"}},
        {"3.1-beta2", {"3", "12"}},
        {"3-beta1.x2.010", {"31", "2", "10"}},
        {"", {"0"}},
        {nullptr, {"0"}},
        {"1..2", {"1", "0", "2"}},
        {"v.", {"0", "0"}},
        {2, {"2"}},
        {2.5, {"2", "5"}},
        {"123456789012345678901234567890", {"123456789012345678901234567890"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_digits(parse_version(c.value)), c.expected) << c.value.dump();
    }
}

TEST(ParseVersion, ComparesNumericallyWithoutBound)
{
    // Parts compare as numbers from the left, so 10 beats 9 where a text comparison would not.
    // When one version is a prefix of the other, the longer is newer: 2.0 is below 2.0.0. The last
    // row straddles 2^64 - 1, where a 64-bit part would overflow.
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"1.0.9", "1.0.10"},
        {"2.0", "2.0.0"},
        {"1.9", "2"},
        {"9999999999999999999999", "10000000000000000000000"},
        {"1.18446744073709551615", "1.18446744073709551616"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(parse_version(std::string(c.older)), parse_version(std::string(c.newer)))
            << c.older << " < " << c.newer;
    }
    // Leading zeros must not make two versions differ, or equal servers would be ranked by
    // spelling instead of by the later criteria.
    EXPECT_EQ(parse_version(std::string("01.002")), parse_version(std::string("1.2")));
}

// ---- health answers ---------------------------------------------------------------------------------------

TEST(InterpretHealth, FirstKnownKeyDecides)
{
    // An "oracle" key settles the verdict before "status" is looked at, and "rarazuvuv" also
    // outranks "status": a degraded status with a connected link is healthy, an ok status with a
    // link error is not. Values are matched exactly, so "OK" fails. A body that is no object, or
    // has none of these keys, counts as healthy, and "rules_loaded" has no influence.
    const struct {
        json body;
        HealthVerdict expected;
    } cases[] = {
        {json::array({1}), {true, ""}},
        {"ok", {true, ""}},
        {json::object(), {true, ""}},
        {{{"uptime", 12}}, {true, ""}},
        {{{"oracle", "ok"}, {"rules_loaded", false}}, {true, ""}},
        {{{"oracle", "fail"}}, {false, "base ZOZU fail"}},
        {{{"oracle", nullptr}}, {false, "base ZOZU None"}},
        {{{"oracle", true}}, {false, "base ZOZU True"}},
        {{{"oracle", "ok"}, {"status", "degraded"}}, {true, ""}},
        {{{"status", "degraded"}, {"rarazuvuv", "connected"}}, {true, ""}},
        {{{"status", "ok"}, {"rarazuvuv", "error"}}, {false, "RarAzuvuv error"}},
        {{{"status", "degraded"}}, {false, "statut degraded"}},
        {{{"status", 1}}, {false, "statut 1"}},
        {{{"status", "OK"}}, {false, "statut OK"}},
    };
    for (const auto& c : cases) {
        // The verdict is compared together with its detail text, which later reaches the election
        // report and the log. Null and true are written None and True there.
        EXPECT_EQ(detail::_interpret_health(c.body), c.expected) << c.body.dump();
    }
}

// ---- ranking ----------------------------------------------------------------------------------------------

TEST(ElectionOrder, HealthThenVersionThenCurrentThenLatencyThenPosition)
{
    // Wraps the text in a std::string, so that a ranking key can be written on one line of the
    // table.
    const auto v = [](const char* text) { return parse_version(std::string(text)); };
    const struct {
        const char* name;
        std::vector<RankingKey> keys;
        // Positions in keys, best first: {1, 0} means that the second key wins. Each row makes the
        // deciding criterion point one way and a later one the other, such as version 1.0.10 at
        // 900 ms against 1.0.9 at 1 ms.
        std::vector<std::size_t> expected;
    } cases[] = {
        {"healthy before newer unhealthy",
         {{false, v("9.0"), true, 1}, {true, v("1.0"), false, 500}},
         {1, 0}},
        {"higher version at equal health",
         {{true, v("1.0.9"), false, 1}, {true, v("1.0.10"), false, 900}},
         {1, 0}},
        {"2.0.0 above 2.0", {{true, v("2.0"), false, 1}, {true, v("2.0.0"), false, 1}}, {1, 0}},
        {"current keeps its place against a faster one",
         {{true, v("1.0"), false, 5}, {true, v("1.0"), true, 400}},
         {1, 0}},
        {"faster when neither is current", {{true, v("1.0"), false, 50}, {true, v("1.0"), false, 20}}, {1, 0}},
        {"missing latency ranks as very slow",
         {{true, v("1.0"), false, std::nullopt}, {true, v("1.0"), false, 999'999}},
         {1, 0}},
        {"list order on equal keys",
         {{true, v("1.0"), false, 7}, {true, v("1.0"), false, 7}, {true, v("1.0"), false, 7}},
         {0, 1, 2}},
        {"newest among the unhealthy, then current",
         {{false, v("1.0"), true, std::nullopt}, {false, v("2.0"), false, std::nullopt},
          {false, v("2.0"), true, std::nullopt}},
         {2, 1, 0}},
        {"nothing", {}, {}},
    };
    // In the row of unhealthy servers, version 2.0 first puts positions 1 and 2 above position 0,
    // although 0 is the current server; being current then puts 2 above 1, giving {2, 1, 0}. A
    // missing latency has to rank even below 999,999 ms, so it must not be read as zero.
    for (const auto& c : cases) {
        EXPECT_EQ(election_order(c.keys), c.expected) << c.name;
    }
}

// ---- election ---------------------------------------------------------------------------------------------

TEST(Elect, NoElectableCandidateGivesNoWinnerWithoutProbeOrLog)
{
    const LogCapture logs("server_election");
    const ScriptedProbe probe;
    // The second list holds one candidate for each way of being unelectable: empty host, port 0,
    // missing port, missing host, null host, and a value that is no record. They are dropped
    // before the report is built, so the result equals that of an empty list.
    for (const auto& candidates : std::vector<std::vector<ServerCandidate>>{
             {},
             {candidate("", 8080), candidate("10.0.0.1", 0), ServerCandidate(json{{"host", "10.0.0.2"}}),
              ServerCandidate(json{{"port", 8080}}), ServerCandidate(json{{"host", nullptr}, {"port", 80}}),
              ServerCandidate(json("not a record"))},
         }) {
        const auto election = elect(candidates, std::nullopt, {.probe = probe.probe()});
        EXPECT_FALSE(election.winner.has_value());
        EXPECT_EQ(to_json(election.report).dump(), R"({"seen":[],"chosen":null})");
    }
    // The scripted table is empty and would throw, but elect turns a throw into a report detail;
    // the counter is what proves that no probe ran.
    EXPECT_EQ(*probe.calls, 0);
    EXPECT_TRUE(logs.lines().empty());
}

TEST(Elect, LoneCandidateIsTakenWholeWithoutProbing)
{
    const LogCapture logs("server_election");
    const ScriptedProbe probe; // would throw for any host
    // Holds a "token" key besides the fields used for the election, to show that the winner keeps
    // its whole record and not just the known fields.
    const ServerCandidate lone(json{{"host", "10.0.0.7"}, {"port", 8443}, {"tls_port", 8444},
                                    {"tls_fingerprint", "ab:cd"}, {"version", "1.2"}, {"token", "t0k"}});

    // Candidates are counted after the unelectable ones are dropped, so these three leave one. The
    // current server is not among them and changes nothing: it neither joins the ranking nor
    // forces a probe.
    const auto election = elect({candidate("", 80), lone, candidate("10.0.0.8", 0)}, CurrentServer{"10.0.0.9", 1},
                                {.probe = probe.probe()});

    ASSERT_TRUE(election.winner.has_value());
    EXPECT_EQ(*election.winner, lone);
    EXPECT_EQ(election.winner->record().at("token"), "t0k");
    // "healthy" and "reachable" are null rather than false, because the server was not checked; a
    // reader of the report can tell this from a failed probe.
    EXPECT_EQ(to_json(election.report).dump(),
              R"({"seen":[{"host":"10.0.0.7","port":8443,"version":"1.2","healthy":null,"reachable":null,)"
              R"("detail":"seul candidat"}],"chosen":"10.0.0.7:8443"})");
    EXPECT_EQ(*probe.calls, 0);
    EXPECT_TRUE(logs.lines().empty());
}

TEST(Elect, HealthyOlderServerBeatsNewerOneWithoutDatabase)
{
    const LogCapture logs("server_election");
    ScriptedProbe probe;
    // The probe's 1.4.0 replaces the announced 1.3 in the report. The other server answers with an
    // empty version, so its announced 2.0 stays and is the higher one; only the health criterion
    // makes the older server win.
    probe.answers["10.0.0.1:8080"] = healthy("1.4.0", 40);
    probe.answers["10.0.0.2:8080"] = {.reachable = true, .healthy = false, .version = "", .detail = "base ZOZU fail",
                                      .latency_ms = 3};
    const auto older = ServerCandidate(json{{"host", "10.0.0.1"}, {"port", 8080}, {"tls_port", 8443},
                                            {"tls_fingerprint", "aa:bb"}, {"version", "1.3"}, {"token", "x"}});

    const auto election = elect({older, candidate("10.0.0.2", 8080, "2.0")}, std::nullopt, {.probe = probe.probe()});

    ASSERT_TRUE(election.winner.has_value());
    // The winner is the candidate as announced, still with version 1.3 and its token; what the
    // probe learned goes into the report alone.
    EXPECT_EQ(*election.winner, older);
    EXPECT_EQ(to_json(election.report).dump(),
              R"({"seen":[{"host":"10.0.0.1","port":8080,"version":"1.4.0","healthy":true,"reachable":true,)"
              R"("detail":""},)"
              R"({"host":"10.0.0.2","port":8080,"version":"2.0","healthy":false,"reachable":true,)"
              R"("detail":"base ZOZU fail"}],"chosen":"10.0.0.1:8080"})");
    // Two warnings in this order: the list of servers before they are probed, then the choice with
    // the reason for each rejected server, taken from its detail.
    EXPECT_EQ(logs.messages(spdlog::level::warn),
              (std::vector<std::string>{
                  "[ELECTION] 2 serveurs répondent sur le réseau : ['10.0.0.1:8080', '10.0.0.2:8080'] — vérification "
                  "de leur état avant de choisir",
                  "[ELECTION] serveur retenu 10.0.0.1:8080 — écarté(s) : 10.0.0.2:8080 (base ZOZU fail)"}));
}

TEST(Elect, RanksByHealthVersionCurrentAndLatency)
{
    const struct {
        const char* name;
        std::map<std::string, HealthResult> answers;
        // Matched on host and port together: CurrentServer{"b", 2} does not designate b:1, so that
        // row is decided by latency, 30 ms against 80.
        std::optional<CurrentServer> current;
        std::string expected;
        // A rejected server that is healthy has an empty detail, and the log then gives the plain
        // word "écarté" as its reason.
        std::string rejected_log;
    } cases[] = {
        {"announced versions 1.0.9 and 1.0.10",
         {{"a:1", healthy("", 5)}, {"b:1", healthy("", 90)}},
         std::nullopt,
         "b:1",
         "[ELECTION] serveur retenu b:1 — écarté(s) : a:1 (écarté)"},
        {"the /health version outranks the announced one",
         {{"a:1", healthy("3.0", 50)}, {"b:1", healthy("", 5)}},
         std::nullopt,
         "a:1",
         "[ELECTION] serveur retenu a:1 — écarté(s) : b:1 (écarté)"},
        {"same version: the current one though slower",
         {{"a:1", healthy("1.0.10", 5)}, {"b:1", healthy("1.0.10", 300)}},
         CurrentServer{"b", 1},
         "b:1",
         "[ELECTION] serveur retenu b:1 — écarté(s) : a:1 (écarté)"},
        {"same version, none current: the faster",
         {{"a:1", healthy("1.0.10", 80)}, {"b:1", healthy("1.0.10", 30)}},
         CurrentServer{"b", 2},
         "b:1",
         "[ELECTION] serveur retenu b:1 — écarté(s) : a:1 (écarté)"},
        {"same latency too: the earlier",
         {{"a:1", healthy("1.0.10", 30)}, {"b:1", healthy("1.0.10", 30)}},
         std::nullopt,
         "a:1",
         "[ELECTION] serveur retenu a:1 — écarté(s) : b:1 (écarté)"},
    };
    for (const auto& c : cases) {
        const LogCapture logs("server_election");
        ScriptedProbe probe;
        probe.answers = c.answers;
        // The announced versions are the same in all rows, b being newer. Rows whose probe returns
        // an empty version rank by them; in the second row the probed 3.0 lifts a above b's
        // announced 1.0.10.
        const auto election = elect({candidate("a", 1, "1.0.9"), candidate("b", 1, "1.0.10")}, c.current,
                                    {.probe = probe.probe()});
        ASSERT_TRUE(election.winner.has_value()) << c.name;
        EXPECT_EQ(election.winner->host() + ":" + std::to_string(election.winner->port()), c.expected) << c.name;
        EXPECT_EQ(election.report.chosen, c.expected) << c.name;
        // The last warning is the decision; the one before it lists the servers about to be
        // probed.
        EXPECT_EQ(logs.messages(spdlog::level::warn).back(), c.rejected_log) << c.name;
    }
}

TEST(Elect, NoHealthyServerStillChoosesTheNewest)
{
    const LogCapture logs("server_election");
    ScriptedProbe probe;
    probe.answers["10.0.0.1:80"] = unreachable();
    probe.answers["10.0.0.2:80"] = unreachable();
    probe.answers["10.0.0.3:80"] = {.reachable = true, .healthy = false, .version = "", .detail = "HTTP 503",
                                    .latency_ms = 4};

    // With nobody healthy, the version decides and reachability does not: the unreachable 2.1 is
    // preferred to the server at 2.0 that did answer, with a 503.
    const auto election = elect({candidate("10.0.0.1", 80, "1.9"), candidate("10.0.0.2", 80, "2.1"),
                                 candidate("10.0.0.3", 80, "2.0")},
                                std::nullopt, {.probe = probe.probe()});

    ASSERT_TRUE(election.winner.has_value());
    EXPECT_EQ(election.winner->host(), "10.0.0.2");
    EXPECT_EQ(logs.messages(spdlog::level::warn).back(),
              "[ELECTION] aucun serveur opérationnel — on retient le plus récent (10.0.0.2:80) en attendant qu'il le "
              "devienne");
    // The report keeps each server's own reason in the order of the candidates, even though the
    // log names only the one retained.
    EXPECT_EQ(election.report.seen[0].detail, "injoignable (connect)");
    EXPECT_EQ(election.report.seen[0].reachable, false);
    EXPECT_EQ(election.report.seen[2].reachable, true);
}

TEST(Elect, FailingProbeAndDuplicatesAreReported)
{
    const LogCapture logs("server_election");
    ScriptedProbe probe; // no answer for 10.0.0.9: the probe throws
    probe.answers["10.0.0.1:80"] = healthy("1.0", 10);

    // The same address is given twice. Duplicates are not merged: each has its own entry in the
    // report and its own probe, hence three entries and three calls for two servers.
    const auto election = elect({candidate("10.0.0.1", 80), candidate("10.0.0.9", 80), candidate("10.0.0.1", 80)},
                                std::nullopt, {.probe = probe.probe()});

    ASSERT_EQ(election.report.seen.size(), 3U);
    // An exception in a probe costs only its own candidate, which becomes unhealthy with the
    // exception's text as detail; the election goes on with the others.
    EXPECT_EQ(election.report.seen[1].detail, "sonde en échec (pas de réponse prévue)");
    EXPECT_EQ(election.report.seen[1].healthy, false);
    EXPECT_EQ(*probe.calls, 3);
    // The duplicate of the winner is not listed among the rejected.
    EXPECT_EQ(logs.messages(spdlog::level::warn).back(),
              "[ELECTION] serveur retenu 10.0.0.1:80 — écarté(s) : 10.0.0.9:80 "
              "(sonde en échec (pas de réponse prévue))");
}

TEST(Elect, ProbesOnlyTheFirstThirtyTwoCandidates)
{
    ScriptedProbe probe;
    std::vector<ServerCandidate> candidates;
    for (int i = 1; i <= 40; ++i) {
        candidates.push_back(candidate("10.0.1." + std::to_string(i), 80, "1.0"));
        // Latency is 99 ms for the first candidate, 68 for the 32nd and 60 for the 40th. Were the
        // whole list probed, the 40th would win, so the winner itself shows where probing stops.
        probe.answers["10.0.1." + std::to_string(i) + ":80"] = healthy("1.0", 100 - i);
    }

    const auto election = elect(candidates, std::nullopt, {.probe = probe.probe()});

    EXPECT_EQ(*probe.calls, 32);
    ASSERT_EQ(election.report.seen.size(), 40U);
    EXPECT_EQ(election.report.seen[31].detail, "");
    for (std::size_t i = 32; i < 40; ++i) {
        // The "?" is the detail of an entry that no probe result has filled in. It still counts as
        // unreachable, so the report covers the whole list.
        EXPECT_EQ(election.report.seen[i].detail, "?");
        EXPECT_EQ(election.report.seen[i].reachable, false);
    }
    // Latency falls with the position, but the 33rd and later were never measured.
    EXPECT_EQ(election.report.chosen, "10.0.1.32:80");
}

TEST(Elect, SlowProbeIsAbandonedAndItsLateResultIsHarmless)
{
    // Held by shared pointer and captured by value, because the blocked probe outlives the call to
    // elect and must still find valid events when it wakes.
    const auto release = std::make_shared<core::Event>();
    const auto finished = std::make_shared<core::Event>();
    const HealthProbe probe = [release, finished](const std::string& host, long long, double) {
        if (host == "slow") {
            release->wait();
            // Set after the release and just before the late result is returned, so the test can
            // wait for the abandoned probe to move on.
            finished->set();
            return healthy("9.9", 1);
        }
        return healthy("1.0", 20);
    };

    const auto began = std::chrono::steady_clock::now();
    // The time-out is 50 ms, yet elect may take a whole second or more: it grants late probes a
    // grace period on top, which the lower bound below pins down.
    const auto election =
        elect({candidate("slow", 80, "2.0"), candidate("quick", 80, "1.0")}, std::nullopt,
              {.probe = probe, .timeout_seconds = 0.05});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;

    EXPECT_LT(took.count(), 1.9); // bounded by the time-out plus the grace, not by the slow probe
    EXPECT_GE(took.count(), 1.0);
    EXPECT_EQ(election.report.chosen, "quick:80");
    EXPECT_EQ(election.report.seen[0].detail, "?");
    // The announced version remains, not the 9.9 that the late probe returns. A healthy 9.9 would
    // have won the election, so the abandoned result has to stay out of the ranking.
    EXPECT_EQ(election.report.seen[0].version, "2.0");
    EXPECT_EQ(election.report.seen[0].healthy, false);

    // Without this the probe's thread would stay blocked for good. The report is read again
    // afterwards, because a late result must not be written into an election already handed out.
    release->set();
    ASSERT_TRUE(finished->wait(5.0));
    EXPECT_EQ(election.report.seen[0].detail, "?");
}

// ---- the probe over HTTP ----------------------------------------------------------------------------------

TEST(ProbeHealth, ReadsBothAnswerFormsAndStatuses)
{
    // Longer than the 8192 bytes that are read, so the JSON built with it is cut in the middle of
    // its text and no longer parses.
    const std::string padding(9000, 'x');
    // Only a status of 200 can be healthy here: 204 and 503 are not, although the version in a 503
    // body is still read. A 200 whose body gives no usable object counts as healthy, even where
    // the cut or too deeply nested text says "degraded". A version of 0 is passed over for
    // api_version, and the number 3 becomes "3".
    const struct {
        const char* name;
        ScriptedAnswer answer;
        HealthResult expected; // latency checked apart
    } cases[] = {
        {"ZOZU server up", ScriptedAnswer::json({{"oracle", "ok"}, {"rules_loaded", false}, {"version", "1.4.2"}}),
         {true, true, "1.4.2", "", {}}},
        {"ZOZU server without database", ScriptedAnswer::json({{"oracle", "fail"}, {"version", "1.4.2"}}),
         {true, false, "1.4.2", "base ZOZU fail", {}}},
        {"this edition, link down",
         ScriptedAnswer::json({{"status", "ok"}, {"rarazuvuv", "error"}, {"api_version", "2.1"}}),
         {true, false, "2.1", "RarAzuvuv error", {}}},
        {"version wins over api_version, zero version skipped",
         ScriptedAnswer::json({{"status", "ok"}, {"version", 0}, {"api_version", 3}}), {true, true, "3", "", {}}},
        {"503 with a body", ScriptedAnswer::json({{"status", "degraded"}, {"api_version", "2.1"}}, 503),
         {true, false, "2.1", "HTTP 503", {}}},
        {"204", ScriptedAnswer::empty(204), {true, false, "", "HTTP 204", {}}},
        {"200 not JSON", ScriptedAnswer::text("<html>fine</html>"), {true, true, "", "", {}}},
        {"200 JSON list", ScriptedAnswer::text("[1, 2]", 200, "application/json"), {true, true, "", "", {}}},
        {"200 nested too deeply",
         ScriptedAnswer::text(R"({"status": "degraded", "x": )" + std::string(100, '[') + std::string(100, ']') + "}",
                              200, "application/json"),
         {true, true, "", "", {}}},
        {"invalid UTF-8 in a text", ScriptedAnswer::text("{\"status\": \"d\xff\"}", 200, "application/json"),
         {true, false, "", "statut d\xEF\xBF\xBD", {}}},
        {"only the first 8192 bytes are read",
         ScriptedAnswer::text(json{{"status", "degraded"}, {"pad", padding}}.dump(), 200, "application/json"),
         {true, true, "", "", {}}},
    };
    for (const auto& c : cases) {
        // A new server for each row keeps the request count at one, so a retry or a second request
        // by the probe would be noticed.
        FakeServer server;
        server.answer("GET", "/health", c.answer);
        auto result = probe_health("127.0.0.1", server.port());
        ASSERT_TRUE(result.latency_ms.has_value()) << c.name;
        EXPECT_GE(*result.latency_ms, 0) << c.name;
        // The real latency varies from run to run, so it is checked for presence and sign, then
        // cleared to let the remaining fields be compared as a whole.
        result.latency_ms.reset();
        EXPECT_EQ(result, c.expected) << c.name;

        const auto requests = server.requests_to("GET", "/health");
        ASSERT_EQ(requests.size(), 1U) << c.name;
        // The probe must send no credentials: it asks servers that have only been announced and
        // not yet chosen.
        EXPECT_FALSE(requests[0].header("Authorization").has_value()) << c.name;
        EXPECT_FALSE(requests[0].header("X-Api-Token").has_value()) << c.name;
    }
}

TEST(ProbeHealth, ReadingStopsAfterTheFirst8192Bytes)
{
    // A server that sends a little more than the bound and then hangs: waiting for the rest of the announced
    // body would end in the time-out.
    const std::string body = json{{"status", "degraded"}, {"pad", std::string(64 * 1024, 'x')}}.dump();
    FakeServer server;
    // The stall begins 100 bytes past the limit, so the bytes the probe needs do arrive; only a
    // reader that asks for more gets stuck.
    server.answer("GET", "/health",
                  ScriptedAnswer::text(body, 200, "application/json").stalling_after(HEALTH_BODY_LIMIT + 100));

    const auto result = probe_health("127.0.0.1", server.port(), {.timeout_seconds = 1.0});

    // A reader waiting for the complete body would run into the one-second time-out and report the
    // server as unreachable.
    EXPECT_TRUE(result.reachable) << result.detail;
    EXPECT_TRUE(result.healthy) << "the first 8192 bytes are no JSON object";
    EXPECT_EQ(result.detail, "");
}

TEST(ProbeHealth, FollowsRedirectsAndMeasuresLatencyOnItsClock)
{
    const auto clock = std::make_shared<core::ManualClock>();
    FakeServer server;
    server.redirect("GET", "/health", "/v2/health");
    server.handle("GET", "/v2/health", [clock](const testing::RecordedRequest&) {
        // The time passes inside the handler of the redirect's target, so the measured latency has
        // to span the redirect as well as the first request.
        clock->advance(0.2509);
        return ScriptedAnswer::json({{"oracle", "ok"}, {"version", "1.5"}});
    });

    const auto result = probe_health("127.0.0.1", server.port(), {.clock = clock});

    // 0.2509 s is 250.9 ms and is reported as 250: the latency is cut to whole milliseconds, not
    // rounded. The exact value is possible because the manual clock moves only in the handler.
    EXPECT_EQ(result, (HealthResult{true, true, "1.5", "", 250}));
}

TEST(ProbeHealth, UnreachableServersReportTheKindOfFailure)
{
    int closed_port = 0;
    {
        // The server lives only within this block. Once it is destroyed, nothing listens on its
        // port and a connection is refused.
        const FakeServer gone;
        closed_port = gone.port();
    }
    EXPECT_EQ(probe_health("127.0.0.1", closed_port),
              (HealthResult{false, false, "", "injoignable (connect)", std::nullopt}));

    FakeServer mute;
    // Accepts the connection but answers after 1.5 s, far beyond the 0.2 s time-out, so the
    // failure is a time-out and not a refused connection.
    mute.answer("GET", "/health", ScriptedAnswer::json({{"oracle", "ok"}}).delayed_by(std::chrono::milliseconds(1500)));
    EXPECT_EQ(probe_health("127.0.0.1", mute.port(), {.timeout_seconds = 0.2}),
              (HealthResult{false, false, "", "injoignable (timeout)", std::nullopt}));
}

TEST(ProbeHealth, HttpsWithThePinnedCertificate)
{
    const auto& certificate = velmora::testing::TestCertificate::shared();
    FakeServer server(certificate);
    server.answer_json("GET", "/health", {{"status", "ok"}, {"rarazuvuv", "connected"}, {"api_version", "2.3"}});

    const auto pinned = probe_health("127.0.0.1", server.port(),
                                     {.scheme = "https", .tls = core::TlsPolicy::pinned(certificate.sha256)});
    EXPECT_TRUE(pinned.healthy);
    EXPECT_EQ(pinned.version, "2.3");

    // Same server and port, only the expected fingerprint differs. The failure has its own kind,
    // so it cannot be confused with a server that is down.
    const auto other_pin = core::TlsPolicy::pinned(velmora::testing::TestCertificate::other().sha256);
    const auto wrong = probe_health("127.0.0.1", server.port(), {.scheme = "https", .tls = other_pin});
    EXPECT_EQ(wrong.detail, "injoignable (pin-mismatch)");
}

TEST(Elect, DefaultProbeElectsTheOperationalServer)
{
    FakeServer zozu;
    zozu.answer_json("GET", "/health", {{"oracle", "ok"}, {"rules_loaded", true}, {"version", "1.2"}});
    FakeServer stale;
    stale.answer_json("GET", "/health", {{"status", "degraded"}, {"api_version", "3.0"}});

    // No probe is passed, so the default one makes real requests. The first candidate announces
    // 3.0 but reports a degraded status, and health ranks before version, so 1.2 wins.
    const auto election =
        elect({candidate("127.0.0.1", stale.port(), "3.0"), candidate("127.0.0.1", zozu.port(), "1.2")});

    ASSERT_TRUE(election.winner.has_value());
    EXPECT_EQ(election.winner->port(), zozu.port());
    EXPECT_EQ(election.report.seen[0].detail, "statut degraded");
    EXPECT_EQ(zozu.request_count(), 1U);
    EXPECT_EQ(stale.request_count(), 1U);
}

} // namespace
} // namespace velmora::infra
