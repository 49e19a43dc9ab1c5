// Discovery of the pharmacy eligibility server: the announcement and address readers, the listen on a real UDP
// socket of 127.0.0.1 (ephemeral port, datagrams sent from the test once the socket is bound), the listen cut short
// by its owner's stop, the election among several servers, the manual file, the main server's directory, the
// server record and the back-off on a manual clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "core/http.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "counter/eligibility/eligibility_discovery.h"
#include "support/fake_eligibility_server.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace eligibility_discovery_test {

using velmora::testing::FakeEligibilityOptions;
using velmora::testing::FakeEligibilityServer;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using ::testing::HasSubstr;

// A monotonic clock that moves forward by `step` seconds at every reading, to test the listen's deadline
// without waiting for it.
class SteppingClock final : public core::Clock {
public:
    // The step is in seconds. A listen given this clock runs out after a fixed number of readings,
    // however fast the machine is.
    explicit SteppingClock(double step) : step_(step) {}
    double wall() const override { return 1'800'000'000.0; }
    // fetch_add returns the value before the addition, so with a step of 1.0 the first reading is
    // 100.0 and the next 101.0.
    double monotonic() const override { return now_.fetch_add(step_); }

private:
    const double step_;
    // Mutable because monotonic() is const yet has to move the time. The atomic gives each reading
    // its own step even when several threads read the clock.
    mutable std::atomic<double> now_{100.0};
};

// Builds the JSON text a server broadcasts. It has no TLS fields, so the addresses read from it
// compare equal to a ServerAddress with only host and port set.
std::string announcement(long long port, const std::string& version = "2.4.0")
{
    return nlohmann::json{{"service", "velmora-eligibilities"}, {"port", port}, {"version", version}}.dump();
}

// Sends each payload to 127.0.0.1:port; loopback datagrams are queued on the listening socket at once.
void send_datagrams(std::uint16_t port, const std::vector<std::string>& payloads)
{
    QUdpSocket sender;
    for (const auto& payload : payloads) {
        const QByteArray bytes(payload.data(), static_cast<qsizetype>(payload.size()));
        // A fatal assertion returns from this helper only. The calling test is marked as failed
        // but goes on, so its later checks may fail as a consequence.
        ASSERT_EQ(sender.writeDatagram(bytes, QHostAddress::LocalHost, port), bytes.size());
    }
}

// Substring search, for log lines of which only a part is fixed. An empty list gives false.
bool any_contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Each test gets a fresh fixture. The discovery works on the fixture's server, elections and http,
// and its callbacks capture the fixture's `this`, so a discovery is built inside the test body,
// where it is destroyed before these members.
class DiscoveryTest : public ::testing::Test {
protected:
    // The payloads are moved into the callback and stay there, so a discovery that listens twice
    // sends the same datagrams both times.
    DiscoveryOptions options(std::vector<std::string> payloads = {})
    {
        // Port 0 lets the system choose a free port, and the real number is known only through
        // on_listening. The 0.2 s timeout is real waiting time, kept short because many tests
        // listen in silence.
        return DiscoveryOptions{
            .port = 0,
            .bind_address = "127.0.0.1",
            .listen_timeout = 0.2,
            .manual_file = manual_file,
            .lookup_url = directory.url(std::string(ELIG_SERVER_LOOKUP_PATH)),
            .num_pharma = "75012345",
            .elect = recording_election(),
            .clock = clock,
            .on_listening =
                [this, payloads = std::move(payloads)](std::uint16_t port) {
                    // Counted once the socket is bound, so `listens` tells how many listens really
                    // began. A port that cannot be bound leaves it unchanged.
                    ++listens;
                    send_datagrams(port, payloads);
                },
        };
    }

    // infra::elect, remembering the candidates it was given.
    ElectionFunction recording_election()
    {
        // One entry is added for each election, so elected.size() counts elections and each entry
        // holds the candidates in the order given. The list is recorded before electing, so it is
        // kept whatever the election returns.
        return [this](const std::vector<infra::ServerCandidate>& candidates,
                   const std::optional<infra::CurrentServer>& current) {
            elected.push_back(candidates);
            return infra::elect(candidates, current);
        };
    }

    // Discoveries made in the same test share the server record and the election memory but have
    // their own back-off state. The returned object is built in place in the caller.
    EligibilityDiscovery make(DiscoveryOptions discovery_options)
    {
        return EligibilityDiscovery(server, elections, http, std::move(discovery_options));
    }

    // Declared before manual_file, whose initializer reads its path: members are initialized in
    // declaration order. The folder and its content are deleted with the fixture.
    QTemporaryDir folder;
    // No file is there until a test writes one, so by default the discovery finds no manual
    // address and goes on to the network.
    std::filesystem::path manual_file = std::filesystem::path(folder.path().toStdString()) / "config"
                                        / std::string(ELIG_SERVER_CONFIG_NAME);
    FakeServer directory;
    core::HttpClient http;
    // Shared between the options and the test, so that the test can move the time of a discovery
    // it has already built.
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    EligibilityServer server;
    ElectionMemory elections;
    std::vector<std::vector<infra::ServerCandidate>> elected;
    int listens = 0;
    LogCapture log{APP_LOGGER_NAME};
};

// ---- pure readers -------------------------------------------------------------------------------------------

TEST(DiscoveryInterval, DoublesFromSixtySecondsAndStopsAtFifteenMinutes)
{
    // The delay is 60 s doubled once per failure: three failures give 60 x 8 = 480. Four would
    // give 960 and are cut to 900, and ten check that the cap still holds far beyond that point.
    const std::vector<std::pair<int, double>> cases{{0, 60}, {1, 120}, {2, 240}, {3, 480}, {4, 900}, {10, 900}};
    for (const auto& [failures, expected] : cases) {
        EXPECT_DOUBLE_EQ(discovery_interval(failures), expected) << failures;
    }
}

// The reader has three outcomes: a candidate, an ignored datagram (another service, or no usable
// port) and an invalid one (text or values that cannot be read). The listen logs the last two
// differently, so the distinction matters.
TEST(ReadAnnouncement, BuildsCandidatesIgnoresOtherServicesAndRefusesUnreadablePayloads)
{
    const std::string sender = "192.168.1.20";
    struct Case {
        std::string payload;
        std::optional<infra::ServerCandidate> candidate; // nothing: ignored or invalid as `invalid` says
        bool invalid = false;
    };
    // A port given as text is converted, and an empty fingerprint equals an absent one. Port 0, an
    // empty port and a missing port are ignored, while "abc" and 70000, above the 65535 limit, are
    // invalid. Also invalid are a leading byte order mark, the bytes C3 28 (C3 opens a two-byte
    // UTF-8 sequence that 28 cannot continue), an array at the top level, and 100 nested arrays,
    // refused for their depth although the JSON is well formed.
    const std::vector<Case> cases{
        {R"({"service":"velmora-eligibilities","port":8000,"tls_port":8443,"tls_fingerprint":"ab12","version":"2.4"})",
            infra::ServerCandidate::announced(sender, 8000, 8443, "ab12", "2.4")},
        {R"({"service":"velmora-eligibilities","port":"8000","other":1})",
            infra::ServerCandidate::announced(sender, 8000, std::nullopt, std::nullopt, "")},
        {R"({"service":"velmora-eligibilities","port":8000,"tls_fingerprint":""})",
            infra::ServerCandidate::announced(sender, 8000)},
        {R"({"service":"velmora-eligibilities","port":0})", std::nullopt},
        {R"({"service":"velmora-eligibilities","port":""})", std::nullopt},
        {R"({"service":"velmora-eligibilities"})", std::nullopt},
        {R"({"service":"other-service","port":8000})", std::nullopt},
        {R"({"port":8000})", std::nullopt},
        {R"({"service":"velmora-eligibilities","port":"abc"})", std::nullopt, true},
        {R"({"service":"velmora-eligibilities","port":70000})", std::nullopt, true},
        {"\xEF\xBB\xBF" R"({"service":"velmora-eligibilities","port":8000})", std::nullopt, true},
        {"{\"service\":\"velmora-eligibilities\",\"port\":8000,\"version\":\"\xC3\x28\"}", std::nullopt, true},
        {"not json", std::nullopt, true},
        {R"([1, 2])", std::nullopt, true},
        {R"({"service":"velmora-eligibilities","port":8000,"x":)" + std::string(100, '[') + std::string(100, ']')
                + "}",
            std::nullopt, true},
    };
    for (const auto& test : cases) {
        const auto reading = read_announcement(test.payload, sender);
        // The candidate is tested first, so `invalid` counts only for rows without one.
        if (test.candidate) {
            // Fatal on purpose: std::get on another alternative would throw instead of reporting
            // the payload.
            ASSERT_TRUE(std::holds_alternative<infra::ServerCandidate>(reading)) << test.payload;
            EXPECT_EQ(std::get<infra::ServerCandidate>(reading), *test.candidate) << test.payload;
        } else if (test.invalid) {
            EXPECT_TRUE(std::holds_alternative<InvalidDatagram>(reading)) << test.payload;
        } else {
            EXPECT_TRUE(std::holds_alternative<IgnoredDatagram>(reading)) << test.payload;
        }
    }
}

TEST(AddressFromJson, TrimsTheHostConvertsThePortAndDropsIncompleteAddresses)
{
    // Spaces around the host are removed and the text "8000" becomes the number 8000, which
    // tolerates hand-written files.
    EXPECT_EQ(address_from_json({{"host", "  10.0.0.5 "}, {"port", "8000"}}),
        (ServerAddress{.host = "10.0.0.5", .port = 8000}));
    EXPECT_EQ(address_from_json({{"host", "srv"}, {"port", 8000}, {"tls_port", 8443}, {"tls_fingerprint", "ab"}}),
        (ServerAddress{.host = "srv", .port = 8000, .tls_port = 8443, .tls_fingerprint = "ab"}));
    EXPECT_EQ(address_from_json({{"host", "srv"}, {"port", 8000}, {"tls_fingerprint", ""}}),
        (ServerAddress{.host = "srv", .port = 8000}));
    // An incomplete address gives nothing, whereas an unreadable one throws further down. The
    // manual file and the directory rely on this difference: the first case is silent, the second
    // is logged.
    EXPECT_EQ(address_from_json({{"host", "srv"}, {"port", 0}}), std::nullopt);
    EXPECT_EQ(address_from_json({{"host", "  "}, {"port", 8000}}), std::nullopt);
    EXPECT_EQ(address_from_json({{"port", 8000}}), std::nullopt);
    EXPECT_THROW(address_from_json({{"host", "srv"}, {"port", "abc"}}), std::runtime_error);
    // An array has no host either, but a value that is not an object counts as malformed, not as
    // incomplete.
    EXPECT_THROW(address_from_json(nlohmann::json::array()), std::runtime_error);
}

// ---- server record ------------------------------------------------------------------------------------------

TEST(EligibilityServerRecord, AdoptsLogsItsTlsTextAndLosesEveryField)
{
    LogCapture log(APP_LOGGER_NAME);
    EligibilityServer server;
    EXPECT_EQ(server.api_base(), std::nullopt);

    // A TLS port without a fingerprint is not enough: the log line for this call says that TLS is
    // not announced.
    server.set_eligibility_server(ServerAddress{.host = "10.0.0.5", .port = 8000, .tls_port = 8443});
    EXPECT_EQ(server.api_base(), "http://10.0.0.5:8000");
    // Adopting again replaces the previous address. With both the port and the fingerprint
    // present, the log line now names the TLS port.
    server.set_eligibility_server(
        ServerAddress{.host = "10.0.0.5", .port = 8000, .tls_port = 8443, .tls_fingerprint = "ab12"});
    EXPECT_EQ(server.current()->tls_fingerprint, "ab12");
    server.lose();
    EXPECT_EQ(server.current(), std::nullopt);
    EXPECT_EQ(server.api_base(), std::nullopt);

    // The complete list is compared, so losing the server must add no info line. The 60 s in the
    // warning below is the delay for zero failures.
    EXPECT_EQ(log.messages(spdlog::level::info),
        (std::vector<std::string>{"[DISCOVERY] Serveur éligibilités enregistré : 10.0.0.5:8000 (TLS non annoncé)",
            "[DISCOVERY] Serveur éligibilités enregistré : 10.0.0.5:8000 (TLS port 8443)"}));
    EXPECT_EQ(log.messages(spdlog::level::warn),
        (std::vector<std::string>{"[DISCOVERY] Serveur éligibilités perdu — redécouverte dans 60s"}));
}

// ---- listening ----------------------------------------------------------------------------------------------

TEST_F(DiscoveryTest, OneServerAnnouncingRepeatedlyAmongJunkIsOneCandidateTakenWithoutProbe)
{
    // Eight datagrams: three identical announcements that make one candidate, two that are ignored
    // (other service, port 0) and three that are invalid (port "abc", the oversized one, "not
    // json"). The counts below follow from this split.
    const std::vector<std::string> datagrams{
        announcement(8000),
        R"({"service":"other-service","port":9000})",
        announcement(8000),
        R"({"service":"velmora-eligibilities","port":0})",
        R"({"service":"velmora-eligibilities","port":"abc"})",
        std::string(600, ' ') + announcement(8001), // too long: refused whole, never read cut
        "not json",
        announcement(8000),
    };
    const auto discovery = make(options(datagrams));

    const auto found = discovery.listen_for_eligibility_server();

    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (ServerAddress{.host = "127.0.0.1", .port = 8000}));
    ASSERT_EQ(elected.size(), 1U);
    EXPECT_EQ(elected.front().size(), 1U);
    const auto report = elections.last();
    ASSERT_EQ(report.seen.size(), 1U);
    // A sole candidate is retained as such, so the test needs no server answering on port 8000.
    EXPECT_EQ(report.seen.front().detail, "seul candidat");
    EXPECT_EQ(report.chosen, "127.0.0.1:8000");

    // The announcement is logged when a server is first heard, not at each repetition: three
    // datagrams, one line.
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[DISCOVERY] Serveur annoncé"),
        (std::vector<std::string>{"[DISCOVERY] Serveur annoncé — IP=127.0.0.1 port=8000"}));
    const auto debug = log.messages(spdlog::level::debug);
    // The announcement with port 0 gets the same text as the foreign service, hence two.
    EXPECT_EQ(std::ranges::count(debug, "[DISCOVERY] Paquet UDP ignoré (service inconnu) depuis 127.0.0.1"), 2);
    const auto invalid = log.messages_starting(spdlog::level::debug, "[DISCOVERY] Paquet invalide: ");
    ASSERT_EQ(invalid.size(), 3U);
    EXPECT_TRUE(any_contains(invalid, "octets")) << "the oversized datagram is detected";
    EXPECT_TRUE(log.messages(spdlog::level::warn).empty());
}

TEST_F(DiscoveryTest, TwoServersAreProbedAndTheNewestWinsWithAWarningNamingTheManualFile)
{
    FakeEligibilityServer old_server(FakeEligibilityOptions{.version = "2.1.0"});
    FakeEligibilityServer new_server(FakeEligibilityOptions{.version = "3.0.0"});
    // The older server is announced first, so a choice by order of arrival would pick it. Only the
    // version can make the other one win.
    const auto discovery = make(options({announcement(old_server.port(), "2.1.0"),
        announcement(new_server.port(), "3.0.0")}));

    const auto found = discovery.listen_for_eligibility_server();

    ASSERT_TRUE(found);
    EXPECT_EQ(found->port, new_server.port());
    // One health request each: every candidate is probed once, the loser included.
    EXPECT_EQ(old_server.http_requests("/health").size(), 1U);
    EXPECT_EQ(new_server.http_requests("/health").size(), 1U);
    const auto report = elections.last();
    EXPECT_EQ(report.seen.size(), 2U);
    EXPECT_EQ(report.chosen, "127.0.0.1:" + std::to_string(new_server.port()));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[DISCOVERY] Serveur annoncé").size(), 2U);
    // Comparing the whole list also proves that no other warning was logged. The ports are known
    // only at run time, so the expected text is built from them.
    EXPECT_EQ(log.messages(spdlog::level::warn),
        (std::vector<std::string>{"[DISCOVERY] 2 serveurs d'éligibilités sur le LAN — retenu 127.0.0.1:"
                                  + std::to_string(new_server.port())
                                  + ". Une seule installation devrait tourner ; sinon figez l'adresse dans "
                                  + manual_file.string() + "."}));
}

TEST_F(DiscoveryTest, SilenceEndsTheListenWithNoServerAndLeavesTheElectionMemory)
{
    const auto discovery = make(options());

    EXPECT_EQ(discovery.listen_for_eligibility_server(), std::nullopt);

    // With no candidate the election function is not called at all, so an earlier report in the
    // memory would not be overwritten by an empty one.
    EXPECT_TRUE(elected.empty());
    EXPECT_TRUE(elections.last().seen.empty());
    // The message shows whole seconds, so 0.2 s reads as 0s.
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Aucun serveur détecté dans "),
        (std::vector<std::string>{"[DISCOVERY] Aucun serveur détecté dans 0s"}));
}

TEST_F(DiscoveryTest, TheDeadlineIsTestedBetweenDatagrams)
{
    // The deadline is read once, then before each receive: with one second per reading and a 2.5 s listen,
    // two datagrams are read and the third one, although waiting, is not.
    auto discovery_options = options({announcement(8001), announcement(8002), announcement(8003)});
    // Traced: the first reading is 100, so the deadline is 102.5. The readings 101 and 102 each
    // allow a receive, and 103 ends the listen.
    discovery_options.clock = std::make_shared<SteppingClock>(1.0);
    discovery_options.listen_timeout = 2.5;
    const auto discovery = make(std::move(discovery_options));

    const auto found = discovery.listen_for_eligibility_server();

    ASSERT_EQ(elected.size(), 1U);
    ASSERT_EQ(elected.front().size(), 2U);
    // Candidates reach the election in order of arrival.
    EXPECT_EQ(elected.front()[0].port(), 8001);
    EXPECT_EQ(elected.front()[1].port(), 8002);
    // What was heard before the deadline is still elected. Which of the two wins is not checked
    // here.
    ASSERT_TRUE(found);
}

TEST_F(DiscoveryTest, WithoutTheElectionTheFirstServerHeardWinsAndTheMemoryStays)
{
    auto discovery_options = options({announcement(8001), announcement(8002)});
    // An empty election function selects the simple path, with no probe and no report.
    discovery_options.elect = nullptr;
    const auto discovery = make(std::move(discovery_options));

    EXPECT_EQ(discovery.listen_for_eligibility_server(), (ServerAddress{.host = "127.0.0.1", .port = 8001}));
    EXPECT_TRUE(elections.last().seen.empty());
}

TEST_F(DiscoveryTest, APortThatCannotBeBoundGivesNoServerAndAWarning)
{
    // DontShareAddress keeps other sockets from binding the same port. The holder has to stay
    // alive until the listen has been tried, since its destruction frees the port.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    auto discovery_options = options();
    discovery_options.port = holder.localPort();
    const auto discovery = make(std::move(discovery_options));

    EXPECT_EQ(discovery.listen_for_eligibility_server(), std::nullopt);

    // The callback runs only after a successful bind, so nothing was sent either.
    EXPECT_EQ(listens, 0);
    const auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    // Only the start of the message is fixed; what follows the port number is left open.
    EXPECT_THAT(warnings.front(),
        HasSubstr("[DISCOVERY] Impossible de lier le port UDP " + std::to_string(holder.localPort())));
    // A failed bind ends like a silent listen, with the usual debug line after the warning.
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Aucun serveur détecté").size(), 1U);
}

TEST_F(DiscoveryTest, AStopDuringTheListenEndsItPromptlyWithNothingAndNoElection)
{
    // A 30 s listen that has heard a server; its owner stops from another thread while it waits for more.
    core::Event stop;
    // Declared after `stop` so that it is destroyed first: the jthread joins in its destructor,
    // and its thread still uses the event until then.
    std::jthread stopper;
    auto discovery_options = options();
    discovery_options.listen_timeout = 30.0;
    // Replaces the fixture's callback, so it has to count the listen itself.
    discovery_options.on_listening = [this, &stop, &stopper](std::uint16_t port) {
        ++listens;
        send_datagrams(port, {announcement(8001)});
        // The delay runs on another thread so that the callback returns and the listen starts
        // receiving. 300 ms leaves time to read the announcement and go back to waiting.
        stopper = std::jthread([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.set();
        });
    };
    const auto discovery = make(std::move(discovery_options));
    const auto started = std::chrono::steady_clock::now();

    const auto found = discovery.listen_for_eligibility_server(std::nullopt, &stop);

    // The bound is far under the 30 s timeout, so only a stop seen during the wait can meet it,
    // and far above 300 ms to allow for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(stop.is_set());
    EXPECT_EQ(found, std::nullopt);
    EXPECT_TRUE(elected.empty()) << "a stopped listen probes no server";
    EXPECT_TRUE(elections.last().seen.empty());
    // A stopped listen has its own message in place of the one for silence, as nothing was
    // concluded about the network.
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Écoute interrompue").size(), 1U);
    EXPECT_TRUE(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Aucun serveur détecté").empty());
}

TEST_F(DiscoveryTest, AnAttemptCutShortByAStopAsksNoDirectoryAndIsNoFailure)
{
    directory.answer_json("GET", std::string(ELIG_SERVER_LOOKUP_PATH), {{"detail", "none"}}, 404);
    auto discovery = make(options({announcement(8001)}));
    core::Event stop;
    // Set before the attempt starts. The listen is still opened once, then gives up without using
    // the announcement it was sent.
    stop.set();

    EXPECT_FALSE(discovery.ensure_server_discovered(&stop));

    EXPECT_EQ(listens, 1);
    EXPECT_EQ(server.current(), std::nullopt) << "the server announced is not adopted";
    EXPECT_EQ(directory.request_count(), 0U);
    // A failure counted here would push the next attempt 120 s away, and the retry after 3 s below
    // would not take place.
    EXPECT_EQ(discovery.discovery_failures(), 0);
    EXPECT_TRUE(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Serveur d'éligibilités introuvable").empty());

    // The next step, 3 s later, tries again at once: no back-off delay is owed to the stopped attempt.
    clock->advance(3.0);
    // Called without a stop this time. The callback sends the same announcement again, and it is
    // now adopted.
    EXPECT_TRUE(discovery.ensure_server_discovered());
    EXPECT_EQ(listens, 2);
    EXPECT_EQ(server.api_base(), "http://127.0.0.1:8001");
}

// ---- manual file --------------------------------------------------------------------------------------------

TEST_F(DiscoveryTest, ManualFileIsReadStrictlyAndAfreshAtEachCall)
{
    // The same discovery serves for the whole test, so each result that follows a rewrite shows
    // that nothing is cached.
    const auto discovery = make(options());
    EXPECT_EQ(discovery.manual_eligibility_server(), std::nullopt) << "no file";

    ASSERT_TRUE(core::unheld::write_file_atomic(manual_file, R"({"host": "  10.0.0.9  ", "port": "8000"})"));
    EXPECT_EQ(discovery.manual_eligibility_server(), (ServerAddress{.host = "10.0.0.9", .port = 8000}));

    ASSERT_TRUE(core::unheld::write_file_atomic(manual_file, R"({"host": "10.0.0.9", "port": 0})"));
    EXPECT_EQ(discovery.manual_eligibility_server(), std::nullopt);
    // Checked before the unreadable files are written, because those do log.
    EXPECT_TRUE(log.lines().empty()) << "an absent or incomplete file logs nothing";

    // First of three unreadable files: a byte order mark, then a port that is not a number, then
    // nesting that is too deep. Each gives no server and one debug line, hence the 3 at the end.
    ASSERT_TRUE(core::unheld::write_file_atomic(manual_file, "\xEF\xBB\xBF{\"host\": \"10.0.0.9\", \"port\": 8000}"));
    EXPECT_EQ(discovery.manual_eligibility_server(), std::nullopt);
    ASSERT_TRUE(core::unheld::write_file_atomic(manual_file, R"({"host": "10.0.0.9", "port": "huit"})"));
    EXPECT_EQ(discovery.manual_eligibility_server(), std::nullopt);
    ASSERT_TRUE(core::unheld::write_file_atomic(manual_file,
        R"({"host": "10.0.0.9", "port": 8000, "x": )" + std::string(100, '[') + std::string(100, ']') + "}"));
    EXPECT_EQ(discovery.manual_eligibility_server(), std::nullopt);
    EXPECT_EQ(
        log.messages_starting(spdlog::level::debug, "[DISCOVERY] Config serveur manuelle illisible : ").size(), 3U);
}

// ---- directory ----------------------------------------------------------------------------------------------

TEST_F(DiscoveryTest, DirectoryAnswerIsAdoptedWithThePharmacyNumberAndTheWorkstationToken)
{
    // The token comes from a hook on the shared HTTP client, not from the discovery itself. The
    // test thus proves that the lookup goes through that client and that its URL falls under the
    // hooked one.
    http.add_hook(directory.url("/chat/api/"),
        {.before = [](core::HttpRequest& request) { request.headers.set("X-Api-Token", "device-token"); },
            .after = {}});
    directory.answer_json("GET", std::string(ELIG_SERVER_LOOKUP_PATH),
        {{"host", " 10.0.0.7 "}, {"port", 8000}, {"tls_port", 8443}, {"tls_fingerprint", "ab12"}});
    const auto discovery = make(options());

    EXPECT_EQ(discovery.cloud_eligibility_server(),
        (ServerAddress{.host = "10.0.0.7", .port = 8000, .tls_port = 8443, .tls_fingerprint = "ab12"}));

    const auto requests = directory.requests_to("GET", std::string(ELIG_SERVER_LOOKUP_PATH));
    ASSERT_EQ(requests.size(), 1U);
    // The number comes from the options and travels as a query parameter.
    EXPECT_EQ(requests.front().query_value("num_pharma"), "75012345");
    EXPECT_EQ(requests.front().header("X-Api-Token"), "device-token");
    EXPECT_EQ(log.messages(spdlog::level::info),
        (std::vector<std::string>{"[DISCOVERY] ✓ Serveur trouvé via annuaire cloud — 10.0.0.7:8000"}));
}

TEST_F(DiscoveryTest, DirectoryFailuresGiveNothingAndOnlyBrokenAnswersAreLogged)
{
    struct Case {
        velmora::testing::ScriptedAnswer answer;
        bool logged;
    };
    // A 404 or an empty host is a normal way of saying that no server is known, so it stays
    // silent. HTML in place of JSON, a port that is not a number and excessive nesting are broken
    // answers and leave one line each.
    const std::vector<Case> cases{
        {velmora::testing::ScriptedAnswer::json({{"detail", "unknown pharmacy"}}, 404), false},
        {velmora::testing::ScriptedAnswer::json({{"host", ""}, {"port", 8000}}), false},
        {velmora::testing::ScriptedAnswer::text("<html>", 200, "text/html"), true},
        {velmora::testing::ScriptedAnswer::json({{"host", "srv"}, {"port", "abc"}}), true},
        {velmora::testing::ScriptedAnswer::text(R"({"host": "srv", "port": 8000, "x": )" + std::string(100, '[')
                + std::string(100, ']') + "}", 200, "application/json"),
            true},
    };
    const auto discovery = make(options());
    for (const auto& test : cases) {
        directory.answer("GET", std::string(ELIG_SERVER_LOOKUP_PATH), test.answer);
        // The captured log grows from case to case, so each one is measured by the difference.
        const auto before = log.lines().size();
        EXPECT_EQ(discovery.cloud_eligibility_server(), std::nullopt) << test.answer.body;
        EXPECT_EQ(log.lines().size() - before, test.logged ? 1U : 0U) << test.answer.body;
    }
    auto unreachable = options();
    // The server lives only inside the lambda, so the URL returned points to a port where it no
    // longer listens. This gives a connection failure without relying on a fixed port number.
    unreachable.lookup_url = [] {
        const FakeServer gone;
        return gone.url(std::string(ELIG_SERVER_LOOKUP_PATH));
    }();
    EXPECT_EQ(make(std::move(unreachable)).cloud_eligibility_server(), std::nullopt);
    // The three broken answers plus the unreachable directory.
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Annuaire cloud indisponible : ").size(), 4U);
}

// ---- back-off -----------------------------------------------------------------------------------------------

TEST_F(DiscoveryTest, FailedAttemptsBackOffOnTheClockAndAKnownServerNeedsNoSearch)
{
    // With no manual file, no announcement and a 404 from the directory, an attempt goes through
    // all its sources and fails.
    directory.answer_json("GET", std::string(ELIG_SERVER_LOOKUP_PATH), {{"detail", "none"}}, 404);
    auto discovery = make(options());
    const auto directory_calls
        = [this] { return directory.requests_to("GET", std::string(ELIG_SERVER_LOOKUP_PATH)).size(); };

    EXPECT_FALSE(discovery.ensure_server_discovered());
    EXPECT_EQ(listens, 1);
    EXPECT_EQ(directory_calls(), 1U);
    EXPECT_EQ(discovery.discovery_failures(), 1);
    // The delay already counts the failure just made: one failure gives 120 s, shown as 2 min.
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[DISCOVERY] Serveur d'éligibilités introuvable"),
        (std::vector<std::string>{
            "[DISCOVERY] Serveur d'éligibilités introuvable (échec #1) — prochaine tentative dans 2 min"}));

    clock->advance(3.0);
    EXPECT_FALSE(discovery.ensure_server_discovered());
    // 3 + 116 = 119 s since the failed attempt, one second short of the delay.
    clock->advance(116.0);
    EXPECT_FALSE(discovery.ensure_server_discovered());
    EXPECT_EQ(listens, 1) << "no attempt before 120 s";

    // Exactly 120 s: the attempt is due at the limit itself, not after it.
    clock->advance(1.0);
    EXPECT_FALSE(discovery.ensure_server_discovered());
    EXPECT_EQ(listens, 2);
    EXPECT_EQ(discovery.discovery_failures(), 2);

    // The directory now knows the server: the next attempt, 240 s later, adopts it and resets the back-off.
    directory.answer_json("GET", std::string(ELIG_SERVER_LOOKUP_PATH), {{"host", "10.0.0.7"}, {"port", 8000}});
    clock->advance(240.0);
    EXPECT_TRUE(discovery.ensure_server_discovered());
    EXPECT_EQ(server.api_base(), "http://10.0.0.7:8000");
    EXPECT_EQ(discovery.discovery_failures(), 0);

    // A known server: no search at all.
    EXPECT_TRUE(discovery.ensure_server_discovered());
    // Three attempts so far, at 0, 120 and 360 s. The call just above added neither a listen nor a
    // directory request.
    EXPECT_EQ(listens, 3);
    EXPECT_EQ(directory_calls(), 3U);

    // Lost long after the last attempt: the search resumes at once.
    server.lose();
    clock->advance(600.0);
    // The directory still holds the address, so this fourth listen, silent again, is followed by a
    // successful lookup.
    EXPECT_TRUE(discovery.ensure_server_discovered());
    EXPECT_EQ(listens, 4);
}

TEST_F(DiscoveryTest, TheBackOffCountsTheWallClockForwardOnly)
{
    // One failed attempt at t (next one due 120 s later), then a step with the wall clock moved to t + offset.
    struct Case {
        double offset;
        bool attempts;
    };
    // Each offset is measured from the failed attempt. 119 s falls short and 120 s is just enough.
    // Negative offsets stand for a clock set back, and even a million seconds backwards must not
    // be taken for elapsed time.
    const Case cases[] = {
        {119.0, false},
        {120.0, true},
        {-1.0, false}, // a clock set back waits for the delay to pass again
        {-120.0, false},
        {-1e6, false},
    };
    directory.answer_json("GET", std::string(ELIG_SERVER_LOOKUP_PATH), {{"detail", "none"}}, 404);
    // Kept because the cases share one clock: each puts it back to t before its first attempt.
    const double t = clock->wall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // A new discovery for each case starts with no failure and no earlier attempt, so its
        // first call searches at once. The 10 ms listen keeps the real waiting short.
        DiscoveryOptions quick = options();
        quick.listen_timeout = 0.01;
        auto discovery = make(std::move(quick));
        clock->set_wall(t);
        ASSERT_FALSE(discovery.ensure_server_discovered());
        const int before = listens;
        clock->set_wall(t + c.offset);
        // The result is false whether or not an attempt is made, since the directory answers 404.
        // Only the number of listens tells the two apart.
        EXPECT_FALSE(discovery.ensure_server_discovered());
        EXPECT_EQ(listens - before, c.attempts ? 1 : 0);
    }
}

TEST_F(DiscoveryTest, AValidManualFileWinsWithoutListening)
{
    ASSERT_TRUE(core::unheld::write_file_atomic(manual_file, R"({"host": "10.0.0.9", "port": 8000, "tls_port": 8443})"));
    // The announcement is a decoy: it would be sent only if a listen began, and its port 8001
    // would then show in the adopted address.
    auto discovery = make(options({announcement(8001)}));

    EXPECT_TRUE(discovery.ensure_server_discovered());

    // The TLS port is kept in the record even without a fingerprint.
    EXPECT_EQ(server.current(), (ServerAddress{.host = "10.0.0.9", .port = 8000, .tls_port = 8443}));
    EXPECT_EQ(listens, 0);
    EXPECT_EQ(directory.request_count(), 0U);
}

TEST_F(DiscoveryTest, AServerHeardOnTheNetworkIsAdoptedBeforeTheDirectoryIsAsked)
{
    auto discovery = make(options({announcement(8001)}));

    EXPECT_TRUE(discovery.ensure_server_discovered());

    EXPECT_EQ(server.api_base(), "http://127.0.0.1:8001");
    // Sources are tried in the order manual file, network, directory, and the first address found
    // ends the attempt.
    EXPECT_EQ(directory.request_count(), 0U);
}

} // namespace
} // namespace velmora::counter
