/*
 * Starts up to three loopback servers from a scenario, fills them with its answers and reports the
 * requests they received. The constructor brings up the main server, then the health-data server,
 * then the eligibility server with the thread that announces it; the scenario's modes decide which
 * of the owned pointers are set. The accessors read those pointers, so a server that is down
 * yields no requests although its URL may still name a closed port. The enrolment flag is shared
 * with the renewal handlers and can change while the servers run. The destructor ends the
 * announcing thread before the servers go.
 */
#include "sim/sim_servers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <QDate>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>
#include <QUrl>

#include "core/threads.h"
#include "fakes/fake_main_reports.h"
#include "fakes/fake_main_station.h"
#include "fakes/fake_release_offer.h"
#include "fakes/fake_substitution_events.h"
#include "sim/session_clock.h"

namespace velmora::sim {

namespace {

// The eligibility server's routes that a server answering garbage spoils.
constexpr const char* ELIGIBILITY_PATHS[] = {"/health", "/patient/eligibilities-by-name", "/patient/assurance",
                                             "/products/resolve", "/products/map/meta", "/products/map.db"};
// Spoiled answers queued per route: more than a run ever asks.
constexpr int GARBAGE_ANSWERS = 5000;

// Status 200 and a JSON content type make the answer look successful, so a client finds the fault
// only when it parses the body.
fakes::ScriptedAnswer garbage()
{
    return fakes::ScriptedAnswer::text(GARBAGE_BODY, 200, "application/json");
}

// No route is scripted, so the catch-all handler answers whatever is asked.
std::unique_ptr<fakes::FakeServer> garbage_server()
{
    auto server = std::make_unique<fakes::FakeServer>();
    server->handle_others([](const fakes::RecordedRequest&) { return garbage(); });
    return server;
}

// The port was free a moment ago and nothing here listens on it, so a connection to it is expected
// to be refused.
std::string closed_url()
{
    return "http://127.0.0.1:" + std::to_string(free_tcp_port());
}

} // namespace

std::string announcement(int port, std::optional<int> tls_port, const std::string& fingerprint)
{
    nlohmann::json datagram = {{"service", ELIGIBILITY_SERVICE}, {"port", port}, {"version", "2.4.0"}};
    // The TLS port and the fingerprint go in together or not at all.
    if (tls_port) {
        datagram["tls_port"] = *tls_port;
        datagram["tls_fingerprint"] = fingerprint;
    }
    return datagram.dump();
}

// With scripted verdicts for codes A and B and a check whose "codes" is ["A"], the answer keeps
// A's verdict and drops B's. The other scripted fields are copied as they are. A scripted answer
// without an array of verdicts is returned unchanged, while a check without an array of codes gets
// an empty list of verdicts.
nlohmann::json basket_check_answer(const nlohmann::json& scripted, const nlohmann::json& check)
{
    nlohmann::json answer = scripted;
    const auto verdicts = scripted.find("verdicts");
    if (!scripted.is_object() || verdicts == scripted.end() || !verdicts->is_array()) {
        return answer;
    }
    const nlohmann::json codes = check.is_object() ? check.value("codes", nlohmann::json::array()) : nlohmann::json();
    answer["verdicts"] = nlohmann::json::array();
    for (const auto& verdict : *verdicts) {
        const bool asked = verdict.is_object() && verdict.contains("code") && codes.is_array()
            && std::find(codes.begin(), codes.end(), verdict["code"]) != codes.end();
        if (asked) {
            answer["verdicts"].push_back(verdict);
        }
    }
    return answer;
}

// From "32768\t60999" the parse begins at the first digit and stops at the tab, giving 32768. Text
// without digits, or a number too large to hold, makes from_chars fail and gives the default.
std::uint16_t lowest_ephemeral_port(std::string_view range_text)
{
    constexpr std::uint16_t LINUX_DEFAULT = 32768;
    const auto digits = std::find_if(range_text.begin(), range_text.end(), [](char c) { return c >= '0' && c <= '9'; });
    unsigned value = 0;
    const auto [end, failed] = std::from_chars(digits, range_text.end(), value);
    static_cast<void>(end);
    // A value of 1024 or less would leave fixed_port_candidates with no port to offer, so the
    // default replaces it too.
    if (failed != std::errc() || value <= 1024 || value > 65535) {
        return LINUX_DEFAULT;
    }
    return static_cast<std::uint16_t>(value);
}

// With a lowest ephemeral port of 1030 and a start of 4 there are 6 candidates: 1028, 1029, 1024,
// 1025, 1026, 1027.
std::vector<std::uint16_t> fixed_port_candidates(std::uint16_t lowest_ephemeral, std::uint32_t start)
{
    constexpr std::uint32_t FIRST = 1024;
    std::vector<std::uint16_t> ports;
    // Returning here keeps the subtraction below from wrapping and the modulo from dividing by
    // zero.
    if (lowest_ephemeral <= FIRST) {
        return ports;
    }
    const std::uint32_t count = lowest_ephemeral - FIRST;
    ports.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ports.push_back(static_cast<std::uint16_t>(FIRST + (start + i) % count));
    }
    return ports;
}

std::uint16_t free_udp_port()
{
    // One short line: the first 64 bytes say it.
    std::array<char, 64> range_text {};
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range.read(range_text.data(), range_text.size());
    // Runs played at once begin at other ports.
    const auto start = static_cast<std::uint32_t>(QRandomGenerator::global()->generate());
    // gcount limits the view to the characters really read; if the file cannot be opened it is 0,
    // and the default range start applies.
    for (const std::uint16_t port : fixed_port_candidates(
             lowest_ephemeral_port({range_text.data(), static_cast<std::size_t>(range.gcount())}), start)) {
        // The socket is made afresh for each candidate and closes when the scope ends, so the port
        // returned is no longer held.
        QUdpSocket socket;
        if (socket.bind(QHostAddress::Any, port)) {
            return port;
        }
    }
    // Reached when no candidate could be bound: the system then picks a port from its own range.
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// Listening on port 0 makes the system choose the port. The listener closes on return, so nothing
// reserves the port for the caller.
std::uint16_t free_tcp_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

SimServers::SimServers(const Scenario& scenario) : discovery_port_(free_udp_port())
{
    start_main(scenario);
    renewal_enrolled_->store(scenario.patient.renewal_enrolled);
    if (scenario.clock) {
        if (const auto start = session_start_of(*scenario.clock)) {
            session_day_ = start->date();
        }
    }
    // The session day must be set by now, because serve_renewal copies it into its handler.
    start_hds(scenario.servers.hds);
    // The scenario's health-data answers apply in answering mode alone; in the other modes there
    // is no such fake to put them on.
    if (hds_) {
        for (const auto& [path, body] : scenario.hds_answers.items()) {
            if (path != fakes::HDS_ROUTE_ORDO_BASKET) {
                hds_->answer_json(path, body);
                continue;
            }
            // This route needs a handler rather than a fixed body, as its answer depends on the
            // codes in each request. A request that yields no JSON is treated as null and gets no
            // verdicts.
            hds_->handle(path, [body](const fakes::RecordedRequest& request) {
                return fakes::ScriptedAnswer::json(
                    basket_check_answer(body, request.json().value_or(nlohmann::json())));
            });
        }
        if (scenario.prescription_result) {
            hds_->set_default_result(*scenario.prescription_result);
        }
    }

    // Leaving here means no eligibility server and no announcer thread, so nothing is sent to the
    // discovery port.
    if (scenario.servers.eligibility == ServerMode::Down) {
        return;
    }
    eligibility_ = std::make_unique<fakes::FakeEligibilityServer>(fakes::FakeEligibilityOptions{.https = true});
    for (const SimPatient* patient : {&scenario.patient, scenario.next_patient ? &*scenario.next_patient : nullptr}) {
        if (patient != nullptr) {
            eligibility_->add_patient(fakes::FakePatient {.nom = patient->nom,
                                                          .prenom = patient->prenom,
                                                          .dob = patient->dob,
                                                          .eligibilities = patient->eligibilities,
                                                          .assurance = patient->assurance,
                                                          .answer_fields = patient->eligibility_answer});
        }
    }
    // Garbage mode keeps the same fake server, so its ports, token and announcement stay in place
    // and the listed routes get spoiled answers.
    if (scenario.servers.eligibility == ServerMode::Garbage) {
        for (const char* path : ELIGIBILITY_PATHS) {
            for (int i = 0; i < GARBAGE_ANSWERS; ++i) {
                eligibility_->queue_answer(path, garbage());
            }
        }
    }
    for (const std::string& route : scenario.eligibility_stalled) {
        // "GET /health" becomes "/health". Without a space, find gives npos, npos + 1 wraps to 0
        // and the whole text is taken as the path.
        eligibility_->stall(route.substr(route.find(' ') + 1));
    }
    // Started last, since the datagram carries the running server's ports and certificate
    // fingerprint.
    announcer_ = core::start_thread(
        "sim-announcer",
        [this, payload = announcement(eligibility_->port(), eligibility_->tls_port(), eligibility_->fingerprint())](
            std::stop_token stop) { announce_until_stopped(std::move(stop), payload); });
}

void SimServers::start_main(const Scenario& scenario)
{
    switch (scenario.servers.main) {
    case ServerMode::Down:
        main_url_ = closed_url();
        // main_ stays null in this mode, so the base_url call after the switch must not be
        // reached.
        return;
    case ServerMode::Garbage:
        main_ = garbage_server();
        break;
    case ServerMode::Answering: {
        main_ = std::make_unique<fakes::FakeServer>();
        // The start-up announcement, the settings poll and the statistics, answered {}.
        const fakes::FakeMainStation station(*main_);
        fakes::install_main_reports_routes(*main_);
        main_->answer_json("POST", fakes::SUBSTITUTION_EVENTS_ROUTE, {{"ok", true}});
        fakes::answer_hds_credentials(*main_, fakes::FAKE_HDS_KEY);
        substitution_rules_ = std::make_unique<fakes::FakeSubstitutionRules>(*main_);
        // A channel the scenario leaves out holds no rules, as for a pharmacy without them: the counter keeps
        // that answer in its cache like any other.
        substitution_rules_->serve_other_channels_json(
            fakes::FakeSubstitutionRules::success(EMPTY_RULES_VERSION, nlohmann::ordered_json::object()));
        for (const auto& [channel, body] : scenario.substitution_rules.items()) {
            substitution_rules_->serve_channel_json(channel, nlohmann::ordered_json(body));
        }
        if (scenario.release) {
            fakes::offer_release(*main_, UPDATED_APPLICATION, scenario.release->offered);
        }
        for (const auto& [route, body] : scenario.main_answers.items()) {
            // The key is a method and a path parted by a space: "POST /a/b" gives "POST" and
            // "/a/b".
            const auto space = route.find(' ');
            main_->answer_json(route.substr(0, space), route.substr(space + 1), body);
        }
        for (const std::string& route : scenario.main_stalled) {
            const auto space = route.find(' ');
            main_->answer(route.substr(0, space), route.substr(space + 1),
                          fakes::ScriptedAnswer::json({{"status", "ok"}}).stalling_after(0));
        }
        break;
    }
    }
    main_url_ = main_->base_url();
}

// At most one of hds_ and hds_garbage_ is set here, which hds_requests relies on when it chooses
// between them.
void SimServers::start_hds(ServerMode mode)
{
    switch (mode) {
    case ServerMode::Down:
        hds_url_ = closed_url();
        break;
    case ServerMode::Garbage:
        hds_garbage_ = garbage_server();
        hds_url_ = hds_garbage_->base_url();
        break;
    case ServerMode::Answering:
        hds_ = std::make_unique<fakes::FakeHdsServer>(fakes::FAKE_HDS_KEY);
        hds_url_ = hds_->base_url();
        serve_renewal();
        break;
    }
}

nlohmann::json renewal_state(bool enrolled, const QDate& today)
{
    if (!enrolled) {
        return {{"ok", true}, {"inscrit", false}};
    }
    return {{"ok", true},
            {"inscrit", true},
            {"sac", {{"statut", "pret"}, {"numero", 1}, {"date_prevue", today.toString(Qt::ISODate).toStdString()}}}};
}

// Both handlers hold the same atomic flag through a shared pointer, so an enrolment request
// changes what later state requests are told. The constructor stores the scenario's starting value
// in that same flag.
void SimServers::serve_renewal()
{
    // The patient is enrolled when the scenario says so, or once the counter enrolled her; from then on her bag is
    // ready.
    hds_->handle(fakes::HDS_ROUTE_RENOUV_INSCRIRE, [enrolled = renewal_enrolled_](const fakes::RecordedRequest&) {
        enrolled->store(true);
        return fakes::ScriptedAnswer::json({{"ok", true}, {"inscrit", true}});
    });
    // The day is captured by value. Without a fixed one, the machine's date is read at each
    // request, so a run that passes midnight reports the new day.
    hds_->handle(fakes::HDS_ROUTE_RENOUV_ETAT,
                 [enrolled = renewal_enrolled_, day = session_day_](const fakes::RecordedRequest&) {
                     return fakes::ScriptedAnswer::json(
                         renewal_state(enrolled->load(), day.value_or(QDate::currentDate())));
                 });
}

SimServers::~SimServers()
{
    // The thread uses this object's members, so it is joined before they are destroyed. It is not
    // joinable when the eligibility server is down.
    if (announcer_.joinable()) {
        announcer_.request_stop();
        announcer_.join();
    }
}

void SimServers::announce_until_stopped(std::stop_token stop, std::string payload) const
{
    // The socket is created inside the announcing thread, as a Qt socket must be used from the
    // thread it belongs to.
    QUdpSocket socket;
    const QByteArray datagram = QByteArray::fromStdString(payload);
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        // A datagram sent before anyone listens is lost, hence the repetition until the stop.
        socket.writeDatagram(datagram, QHostAddress::LocalHost, discovery_port_);
        std::unique_lock lock(mutex);
        // The predicate stays false, so a spurious wake-up does not cut the interval short. A stop
        // request ends the wait at once, and the destructor's join need not sit through the full
        // second.
        wake.wait_for(lock, stop, ANNOUNCE_INTERVAL, [] { return false; });
    }
}

std::vector<std::uint16_t> SimServers::http_ports() const
{
    std::vector<std::uint16_t> ports;
    // A server that is down still has a URL with a port, so its closed port is in the list too.
    // The eligibility server adds its ports only when it exists.
    for (const std::string& url : {main_url_, hds_url_}) {
        const int port = QUrl(QString::fromStdString(url)).port();
        if (port > 0) {
            ports.push_back(static_cast<std::uint16_t>(port));
        }
    }
    if (eligibility_) {
        ports.push_back(static_cast<std::uint16_t>(eligibility_->port()));
        if (const auto tls = eligibility_->tls_port()) {
            ports.push_back(static_cast<std::uint16_t>(*tls));
        }
    }
    return ports;
}

std::string SimServers::eligibility_token() const
{
    // Without a server the fake's constant token is returned, so a caller gets a token in every
    // mode.
    return eligibility_ ? eligibility_->token() : std::string(fakes::FAKE_ELIGIBILITY_TOKEN);
}

void SimServers::release_stalled() const
{
    if (main_) {
        main_->release_stalled();
    }
    if (eligibility_) {
        eligibility_->release_stalled();
    }
}

std::vector<fakes::RecordedRequest> SimServers::main_requests() const
{
    return main_ ? main_->requests() : std::vector<fakes::RecordedRequest>{};
}

std::vector<fakes::RecordedRequest> SimServers::hds_requests() const
{
    // The answering fake comes first, then the garbage server; when neither exists the list is
    // empty.
    if (hds_) {
        return hds_->all_requests();
    }
    return hds_garbage_ ? hds_garbage_->requests() : std::vector<fakes::RecordedRequest>{};
}

std::size_t SimServers::eligibility_request_count() const
{
    return eligibility_ ? eligibility_->request_count() : 0;
}

std::vector<fakes::RecordedRequest> SimServers::eligibility_requests() const
{
    return eligibility_ ? eligibility_->requests() : std::vector<fakes::RecordedRequest>{};
}

std::vector<fakes::RecordedRequest> SimServers::eligibility_queries() const
{
    if (!eligibility_) {
        return {};
    }
    // The HTTPS requests come first and the HTTP ones are appended, so the list is grouped by
    // transport and not in order of arrival.
    auto queries = eligibility_->https_requests("/patient/eligibilities-by-name");
    for (auto& request : eligibility_->http_requests("/patient/eligibilities-by-name")) {
        queries.push_back(std::move(request));
    }
    return queries;
}

} // namespace velmora::sim
