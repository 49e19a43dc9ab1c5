#pragma once
// The servers a simulated counter talks to, on loopback, as a scenario says: the main server answering every route
// of the counter's day (see scenario.h) and the scenario's bodies, the pharmacy's eligibility server (HTTP and
// HTTPS with a certificate made at start, a bearer token, announced by UDP datagrams on the discovery port), and
// the health-data server, whose key the main server hands out (its renewal service knows the patient as not
// enrolled until the counter enrols her, then with a bag ready today). A server "down" is a closed port; a server
// answering "garbage" sends a body that is not what was asked for to every request. Every request received is
// recorded.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QDate>

#include "fakes/fake_eligibility_server.h"
#include "fakes/fake_hds_server.h"
#include "fakes/fake_server.h"
#include "fakes/fake_substitution_rules.h"
#include "sim/scenario.h"

namespace velmora::sim {

inline constexpr const char* GARBAGE_BODY = "<html><body>502 Bad Gateway</body></html>\x01\x02{{";
inline constexpr const char* ELIGIBILITY_SERVICE = "velmora-eligibilities";
// The version of the rules of a channel the scenario leaves out, served without any rule.
inline constexpr const char* EMPTY_RULES_VERSION = "sim-0";
// The application whose release a scenario's main server offers: the counter program.
inline constexpr const char* UPDATED_APPLICATION = "wp";
// Between two announcements of the eligibility server.
inline constexpr std::chrono::milliseconds ANNOUNCE_INTERVAL{1000};

// The renewal service's state of the patient: not enrolled, or enrolled with her first bag ready `today`.
nlohmann::json renewal_state(bool enrolled, const QDate& today);

// The datagram the eligibility server announces itself with.
std::string announcement(int port, std::optional<int> tls_port, const std::string& fingerprint);

// The health-data server's answer to a basket check from the scenario's answer of that route: its verdicts but those
// on boxes the check does not carry ("codes"), as the server judges only the boxes it is sent.
nlohmann::json basket_check_answer(const nlohmann::json& scripted, const nlohmann::json& check);

// A loopback port free at the time of asking (UDP or TCP). The UDP one, to which the announcements are sent before
// the counter binds it, lies below the range the system hands out to sockets bound to port 0
// (/proc/sys/net/ipv4/ip_local_port_range): taken from that range, it could be given meanwhile to another
// program's socket (another test's listener), which would then receive the counter's announcements.
std::uint16_t free_udp_port();
std::uint16_t free_tcp_port();

// The lowest port of the system's range for sockets bound to port 0, read from the text of
// ip_local_port_range ("32768\t60999"); 32768, Linux's default, when the text says none.
std::uint16_t lowest_ephemeral_port(std::string_view range_text);

// The ports free_udp_port tries in turn: every port from 1024 up to below `lowest_ephemeral`, beginning at
// 1024 + `start` (modulo their count) and going round.
std::vector<std::uint16_t> fixed_port_candidates(std::uint16_t lowest_ephemeral, std::uint32_t start);

class SimServers {
public:
    explicit SimServers(const Scenario& scenario);
    ~SimServers();
    SimServers(const SimServers&) = delete;
    SimServers& operator=(const SimServers&) = delete;

    std::string main_url() const { return main_url_; }
    std::string hds_url() const { return hds_url_; }
    std::uint16_t discovery_port() const { return discovery_port_; }
    // The ports the servers take HTTP and HTTPS requests on (their requests are recorded field by field).
    std::vector<std::uint16_t> http_ports() const;
    std::string eligibility_token() const;

    // The hung routes ("main_stalled", "eligibility_stalled") let go of the counter's requests.
    void release_stalled() const;
    std::vector<fakes::RecordedRequest> main_requests() const;
    std::vector<fakes::RecordedRequest> hds_requests() const;
    // Requests the eligibility server received over HTTP and HTTPS.
    std::size_t eligibility_request_count() const;
    std::vector<fakes::RecordedRequest> eligibility_requests() const;
    std::vector<fakes::RecordedRequest> eligibility_queries() const;

private:
    void start_main(const Scenario& scenario);
    void start_hds(ServerMode mode);
    void announce_until_stopped(std::stop_token stop, std::string payload) const;
    void serve_renewal();

    std::unique_ptr<fakes::FakeServer> main_{};
    std::unique_ptr<fakes::FakeSubstitutionRules> substitution_rules_{};
    // The health-data server: the fake with its routes and key when answering, a server of garbage otherwise.
    std::unique_ptr<fakes::FakeHdsServer> hds_{};
    std::unique_ptr<fakes::FakeServer> hds_garbage_{};
    std::unique_ptr<fakes::FakeEligibilityServer> eligibility_{};
    std::string main_url_{};
    std::string hds_url_{};
    const std::uint16_t discovery_port_;
    std::shared_ptr<std::atomic<bool>> renewal_enrolled_ = std::make_shared<std::atomic<bool>>(false);
    // The scenario's day when its clock is fixed (the bag is ready that day); the machine's otherwise.
    std::optional<QDate> session_day_ {};
    std::jthread announcer_{};
};

} // namespace velmora::sim
