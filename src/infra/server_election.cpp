/*
 * Picks one server among several candidates by probing their health in parallel and ranking the
 * answers. elect() drops candidates without a host or port, returns a lone one unprobed, and
 * passes the others to _probe_all, whose threads write their results onto a shared board. Slots,
 * ranking keys and report entries keep the index of their candidate, so the first index given by
 * election_order leads straight back to the winner. A server that fails to answer stays in the
 * ranking as unhealthy, so a non-empty electable list always yields a winner.
 */
#include "infra/server_election.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include <QString>

#include "core/http.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/threads.h"
#include "core/values.h"

namespace velmora::infra {

namespace {

// Longest wait granted to the probes, whatever time-out is asked (guards the clock arithmetic).
constexpr double LONGEST_PROBE_WAIT_S = 3600.0;

std::shared_ptr<spdlog::logger> election_log()
{
    return core::logger("server_election");
}

// Null means the key is missing. A key holding JSON null gives a pointer to that null value, so
// callers must handle the two cases separately.
const nlohmann::json* member(const nlohmann::json& record, const char* key)
{
    const auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

// The port as the candidate holds it, in text: "8080".
std::string port_text(const ServerCandidate& candidate)
{
    // Reads the record instead of port(), which would turn a missing or unreadable port into 0.
    const auto* const port = member(candidate.record(), "port");
    return port == nullptr ? "None" : core::py_value_text(*port);
}

std::string address_text(const ServerCandidate& candidate)
{
    return candidate.host() + ":" + port_text(candidate);
}

// `error` must not be null; the callers pass std::current_exception() from inside a handler.
std::string exception_message(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return "exception inconnue";
    }
}

std::string join(const std::vector<std::string>& texts, const std::string& separator)
{
    std::string joined;
    for (const auto& text : texts) {
        // Testing `joined` is enough to recognise the first item because elect() passes non-empty
        // texts: "a" and "b" give "a, b".
        if (!joined.empty()) {
            joined += separator;
        }
        joined += text;
    }
    return joined;
}

// The slots of one election's probes. Each probe thread holds it by shared ownership, so a probe finishing after
// the election has moved on writes into storage that is still valid and that nobody reads any more.
struct ProbeBoard {
    // The slots are sized once and never resized, so a probe can write to its own index whenever
    // it ends.
    explicit ProbeBoard(std::size_t count)
        : slots(count)
    {
    }

    // Guards `slots` and `finished`, which change together.
    std::mutex mutex;
    std::condition_variable finished_changed;
    // An empty slot means that the probe was not started or has not finished yet.
    std::vector<std::optional<HealthResult>> slots;
    // Counts probes that threw as well, since their failure is stored as a result.
    std::size_t finished = 0;
};

// Not reachable, not healthy, no version, no latency: only the reason.
HealthResult unanswered(std::string detail)
{
    HealthResult result;
    result.detail = std::move(detail);
    return result;
}

HealthResult failed_probe(const std::string& message)
{
    return unanswered("sonde en échec (" + message + ")");
}

// The version of a health answer: `version`, else `api_version`, each only when truthy.
std::string answered_version(const nlohmann::json& body)
{
    // An empty or null `version` does not stop the search: {"version": "", "api_version": "2.1"}
    // gives "2.1".
    for (const char* const key : {"version", "api_version"}) {
        const auto* const value = member(body, key);
        if (value != nullptr && core::truthy(*value)) {
            return core::py_value_text(*value);
        }
    }
    return {};
}

// The body's first HEALTH_BODY_LIMIT bytes decoded as UTF-8 (invalid sequences as U+FFFD) and parsed; an
// object without keys when it is not a JSON object.
nlohmann::json parsed_health_body(const std::string& body)
{
    const auto size = static_cast<qsizetype>(std::min(body.size(), HEALTH_BODY_LIMIT));
    // The cut at the limit can fall inside a multi-byte character. Going through QString replaces
    // the broken piece, so the parser receives valid UTF-8.
    const std::string text = QString::fromUtf8(body.data(), size).toStdString();
    auto parsed = core::parse_json(text);
    if (!parsed.is_object()) {
        return nlohmann::json::object();
    }
    return parsed;
}

} // namespace

// ---- candidates -------------------------------------------------------------------------------------------

ServerCandidate::ServerCandidate(nlohmann::json record)
    : record_(record.is_object() ? std::move(record) : nlohmann::json::object())
{
}

// Missing TLS details are stored as JSON null instead of being left out; tls_fingerprint() reads
// both forms as nothing.
ServerCandidate ServerCandidate::announced(std::string host, long long port, std::optional<long long> tls_port,
                                           std::optional<std::string> tls_fingerprint, std::string version)
{
    nlohmann::json record = nlohmann::json::object();
    record["host"] = std::move(host);
    record["port"] = port;
    record["tls_port"] = tls_port ? nlohmann::json(*tls_port) : nlohmann::json(nullptr);
    record["tls_fingerprint"] = tls_fingerprint ? nlohmann::json(*tls_fingerprint) : nlohmann::json(nullptr);
    record["version"] = std::move(version);
    return ServerCandidate(std::move(record));
}

std::string ServerCandidate::host() const
{
    const auto* const host = member(record_, "host");
    return host == nullptr ? std::string() : core::py_text_unless_none(*host);
}

// A missing port and one that cannot be converted both give 0, which electable() takes as no port.
long long ServerCandidate::port() const
{
    const auto* const port = member(record_, "port");
    return port == nullptr ? 0 : core::to_int_or(*port, 0);
}

std::optional<long long> ServerCandidate::tls_port() const
{
    const auto* const port = member(record_, "tls_port");
    return port == nullptr ? std::nullopt : core::to_int(*port);
}

std::optional<std::string> ServerCandidate::tls_fingerprint() const
{
    const auto* const fingerprint = member(record_, "tls_fingerprint");
    // Without the null test, a JSON null would come back as a text and look like a real
    // fingerprint.
    if (fingerprint == nullptr || fingerprint->is_null()) {
        return std::nullopt;
    }
    return core::py_value_text(*fingerprint);
}

std::string ServerCandidate::version() const
{
    const auto* const version = member(record_, "version");
    return version != nullptr ? core::py_text_if_truthy(*version) : std::string();
}

// A port other than 0 implies that the "port" key exists; elect() relies on this when it calls
// record().at("port"), which throws on a missing key.
bool ServerCandidate::electable() const
{
    return !host().empty() && port() != 0;
}

// ---- report -----------------------------------------------------------------------------------------------

nlohmann::ordered_json to_json(const SeenServer& entry)
{
    // Null stands for "not probed", as for a lone candidate, and stays distinct from false, which
    // a probe established.
    const auto flag = [](const std::optional<bool>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["host"] = entry.host;
    json["port"] = nlohmann::ordered_json(entry.port);
    json["version"] = entry.version;
    json["healthy"] = flag(entry.healthy);
    json["reachable"] = flag(entry.reachable);
    json["detail"] = entry.detail;
    return json;
}

nlohmann::ordered_json to_json(const ElectionReport& report)
{
    nlohmann::ordered_json seen = nlohmann::ordered_json::array();
    for (const auto& entry : report.seen) {
        seen.push_back(to_json(entry));
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["seen"] = std::move(seen);
    json["chosen"] = report.chosen ? nlohmann::ordered_json(*report.chosen) : nlohmann::ordered_json(nullptr);
    return json;
}

// ---- versions ---------------------------------------------------------------------------------------------

VersionPart::VersionPart(std::string digits)
    : digits_(std::move(digits))
{
    // Leading zeros go so that length can be compared: "007" becomes "7", while "" and "000"
    // become "0". Keeping text instead of an integer means that a very long run of digits cannot
    // overflow.
    const auto first_significant = digits_.find_first_not_of('0');
    digits_ = first_significant == std::string::npos ? std::string("0") : digits_.substr(first_significant);
}

// "10" ranks above "9" because it has more digits; "19" ranks above "12" by the digit comparison.
std::strong_ordering VersionPart::operator<=>(const VersionPart& other) const
{
    // Without leading zeros, the longer number is the larger one; equal lengths compare digit by digit.
    if (const auto by_length = digits_.size() <=> other.digits_.size(); by_length != 0) {
        return by_length;
    }
    return digits_.compare(other.digits_) <=> 0;
}

// Characters other than digits and dots are skipped: "v2.10" gives the parts 2 and 10. An empty
// part counts as 0, so "1..2" reads as 1, 0, 2.
Version parse_version(const std::string& text)
{
    Version version;
    std::string digits;
    for (const char c : text) {
        if (c == '.') {
            version.emplace_back(std::move(digits));
            // A moved-from string has an unspecified content, so it must be cleared before it
            // collects the next part.
            digits.clear();
        } else if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // The last part has no dot after it. Adding it here also means that the result is never empty:
    // "" gives a single 0.
    version.emplace_back(std::move(digits));
    return version;
}

Version parse_version(const nlohmann::json& value)
{
    return parse_version(core::py_text_unless_none(value));
}

// ---- health -----------------------------------------------------------------------------------------------

HealthVerdict detail::_interpret_health(const nlohmann::json& body)
{
    // A body that is not an object gets the default verdict, the same one as a body whose deciding
    // key holds the expected value.
    if (!body.is_object()) {
        return {};
    }
    struct Rule {
        const char* key;
        const char* healthy_value;
        const char* detail_prefix;
    };
    static constexpr Rule rules[] = {
        {"oracle", "ok", "base ZOZU "},
        {"rarazuvuv", "connected", "RarAzuvuv "},
        {"status", "ok", "statut "},
    };
    // The first key present decides and the later ones are not read, so the order of the table
    // matters. {"oracle": "down", "status": "ok"} is unhealthy, with a detail starting "base ZOZU
    // ". The value must be a string equal to the expected one; a boolean true counts as a failure.
    for (const auto& rule : rules) {
        const auto* const value = member(body, rule.key);
        if (value == nullptr) {
            continue;
        }
        if (value->is_string() && value->get<std::string>() == rule.healthy_value) {
            return {};
        }
        return {.healthy = false, .detail = rule.detail_prefix + core::py_value_text(*value)};
    }
    return {};
}

HealthResult probe_health(const std::string& host, long long port, const HealthProbeOptions& options)
{
    HealthResult result;
    // The handler replaces the whole result, so fields filled before an exception are not kept.
    try {
        const auto clock = options.clock ? options.clock : std::make_shared<const core::SystemClock>();
        core::HttpRequest request;
        request.url = options.scheme + "://" + host + ":" + std::to_string(port) + "/health";
        // The time-out is given to connecting and to reading separately, so one probe may last
        // longer than timeout_seconds. The election itself is bounded by the deadline in
        // _probe_all.
        request.connect_timeout_seconds = options.timeout_seconds;
        request.read_timeout_seconds = options.timeout_seconds;
        request.follow_redirects = true;
        request.tls = options.tls;
        request.body_limit = core::BodyLimit{.max_bytes = HEALTH_BODY_LIMIT, .past = core::BodyLimit::Past::KeepFirst};

        const double start = clock->monotonic();
        const core::HttpClient client;
        const auto response = client.send(request);
        // A status of 0 without an error kind also means that no HTTP answer came; it is reported
        // as Other.
        if (response.error != core::HttpErrorKind::None || response.status == 0) {
            const auto kind = response.error == core::HttpErrorKind::None ? core::HttpErrorKind::Other
                                                                          : response.error;
            result.detail = "injoignable (" + std::string(core::to_string(kind)) + ")";
            return result;
        }
        // From here on the server has answered. A 503 therefore keeps its latency and version and
        // is reachable but not healthy, with the detail "HTTP 503".
        result.reachable = true;
        // Fractions of a millisecond are dropped: 0.0379 s gives 37.
        result.latency_ms =
            static_cast<long long>(std::trunc(core::elapsed_seconds(start, clock->monotonic()) * 1000.0));

        const auto body = parsed_health_body(response.body);
        result.version = answered_version(body);
        if (response.status != 200) {
            result.detail = "HTTP " + std::to_string(response.status);
            return result;
        }
        const auto verdict = detail::_interpret_health(body);
        result.healthy = verdict.healthy;
        result.detail = verdict.detail;
    } catch (...) {
        // Nothing above should throw; should it (memory), the probe reports the server as unreachable.
        result = unanswered("injoignable (" + exception_message(std::current_exception()) + ")");
    }
    return result;
}

// ---- election ---------------------------------------------------------------------------------------------

HealthProbe default_health_probe()
{
    return [](const std::string& host, long long port, double timeout_seconds) {
        return probe_health(host, port, {.timeout_seconds = timeout_seconds});
    };
}

// Returns one slot per candidate, in their order. Slots stay empty for candidates beyond
// PROBE_MAX_CANDIDATES and for probes still running at the deadline; those threads are neither
// stopped nor joined.
std::vector<std::optional<HealthResult>> detail::_probe_all(
    const std::vector<ServerCandidate>& candidates, const HealthProbe& probe, double timeout_seconds)
{
    const auto board = std::make_shared<ProbeBoard>(candidates.size());
    const std::size_t started = std::min(candidates.size(), PROBE_MAX_CANDIDATES);
    for (std::size_t i = 0; i < started; ++i) {
        // The captures are copies because the thread may outlive this call, and with it the
        // caller's vector and probe.
        core::run_detached("election-probe",
                           [board, probe, i, host = candidates[i].host(), port = candidates[i].port(),
                            timeout_seconds] {
                               HealthResult result;
                               try {
                                   result = probe(host, port, timeout_seconds);
                               } catch (...) {
                                   // The failure must become a result: otherwise `finished` would
                                   // never reach `started`, and the wait would last until the
                                   // deadline.
                                   result = failed_probe(exception_message(std::current_exception()));
                               }
                               {
                                   // The slot and the counter change under one lock, so a waiter
                                   // that sees the count also sees the result. The block releases
                                   // the lock before the notification, so the woken thread does
                                   // not run into it.
                                   const std::lock_guard lock(board->mutex);
                                   board->slots[i] = std::move(result);
                                   ++board->finished;
                               }
                               board->finished_changed.notify_all();
                           },
                           {.logger = election_log()});
    }

    // One bound for the whole wait: the probes run together, so the election costs about one probe.
    const double wait_seconds = timeout_seconds + PROBE_WAIT_GRACE_S;
    // Kept until the slots are copied by the return, so a late probe cannot write during the copy.
    std::unique_lock lock(board->mutex);
    // With a wait of zero or less, the slots are returned at once as they stand.
    if (wait_seconds > 0.0) {
        // Capping before the conversion keeps a huge time-out from overflowing the clock's
        // integer: 1e12 s becomes 3600 s. Rounding up avoids a deadline slightly shorter than
        // asked.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::ceil<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(std::min(wait_seconds, LONGEST_PROBE_WAIT_S)));
        // Compares with `started`, not the number of candidates, since those beyond the limit
        // never report. The predicate also covers spurious wake-ups and probes that finished
        // before the wait began.
        board->finished_changed.wait_until(lock, deadline, [&] { return board->finished >= started; });
    }
    return board->slots;
}

// Ranks by health, then higher version, then being the current server, then lower latency. A
// healthy 2.10 comes before a healthy 2.9 even if it is slower, and an unhealthy 3.0 comes after
// both.
std::vector<std::size_t> election_order(const std::vector<RankingKey>& keys)
{
    const auto ranks_before = [&keys](std::size_t a, std::size_t b) {
        const auto& left = keys[a];
        const auto& right = keys[b];
        if (left.healthy != right.healthy) {
            return left.healthy;
        }
        if (const auto by_version = left.version <=> right.version; by_version != 0) {
            return by_version > 0;
        }
        // Placed before latency, so a faster server of equal health and version does not displace
        // the one in use.
        if (left.current != right.current) {
            return left.current;
        }
        // A missing latency takes MISSING_LATENCY_MS, so two keys can be compared whether or not
        // both were measured.
        return left.latency_ms.value_or(MISSING_LATENCY_MS) < right.latency_ms.value_or(MISSING_LATENCY_MS);
    };
    // Indices are sorted instead of the keys, because the caller needs positions in its own list.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Stability settles complete ties: the candidate listed first stays first.
    std::stable_sort(order.begin(), order.end(), ranks_before);
    return order;
}

ElectionResult elect(const std::vector<ServerCandidate>& candidates, const std::optional<CurrentServer>& current,
                     const ElectionOptions& options)
{
    std::vector<ServerCandidate> electable;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(electable),
                 [](const ServerCandidate& candidate) { return candidate.electable(); });

    ElectionResult election;
    // No winner, an empty report and nothing logged.
    if (electable.empty()) {
        return election;
    }
    // A lone candidate wins whatever its state. It is not probed, so its health and reachability
    // stay unknown in the report.
    if (electable.size() == 1) {
        const auto& only = electable.front();
        election.report.seen.push_back({.host = only.host(), .port = only.record().at("port"),
                                        .version = only.version(), .healthy = std::nullopt,
                                        .reachable = std::nullopt, .detail = "seul candidat"});
        election.report.chosen = address_text(only);
        election.winner = only;
        return election;
    }

    const auto log = election_log();
    std::vector<std::string> addresses;
    for (const auto& candidate : electable) {
        addresses.push_back(address_text(candidate));
    }
    log->warn("[ELECTION] {} serveurs répondent sur le réseau : {} — vérification de leur état avant de choisir",
              electable.size(), core::py_list_text(addresses));

    const auto slots = detail::_probe_all(electable, options.probe ? options.probe : default_health_probe(),
                                 options.timeout_seconds);

    std::vector<RankingKey> keys;
    bool any_healthy = false;
    for (std::size_t i = 0; i < electable.size(); ++i) {
        const auto& candidate = electable[i];
        // An empty slot becomes an unreachable, unhealthy result with the detail "?", which ranks
        // behind the healthy servers but can still win when there are none.
        const HealthResult result = slots[i] ? *slots[i] : unanswered("?");
        // The version given by the server itself takes precedence; the announced one serves when
        // the probe brought none, so silent servers can still be ranked by version.
        const std::string version = result.version.empty() ? candidate.version() : result.version;
        election.report.seen.push_back({.host = candidate.host(), .port = candidate.record().at("port"),
                                        .version = version, .healthy = result.healthy,
                                        .reachable = result.reachable, .detail = result.detail});
        // Without a current server this is false for every candidate, and the criterion has no
        // effect.
        const bool is_current =
            current && candidate.host() == current->host && candidate.port() == current->port;
        keys.push_back({.healthy = result.healthy, .version = parse_version(version), .current = is_current,
                        .latency_ms = result.latency_ms});
        any_healthy = any_healthy || result.healthy;
    }

    // front() is valid because at least two candidates remain here, each with its key at the same
    // index.
    const auto& winner = electable[election_order(keys).front()];
    // With nobody healthy, the first criterion is equal for all, so the version decides; hence the
    // wording of the message.
    if (!any_healthy) {
        log->warn("[ELECTION] aucun serveur opérationnel — on retient le plus récent ({}:{}) en attendant qu'il le "
                  "devienne",
                  winner.host(), port_text(winner));
    } else {
        std::vector<std::string> rejected;
        for (std::size_t i = 0; i < electable.size(); ++i) {
            // Compares addresses instead of indices, so a second announcement of the winner is not
            // listed as rejected. If nothing else remains, the message says "aucun".
            if (electable[i].host() == winner.host() && electable[i].port() == winner.port()) {
                continue;
            }
            const auto& detail = election.report.seen[i].detail;
            rejected.push_back(address_text(electable[i]) + " (" + (detail.empty() ? "écarté" : detail) + ")");
        }
        log->warn("[ELECTION] serveur retenu {}:{} — écarté(s) : {}", winner.host(), port_text(winner),
                  rejected.empty() ? std::string("aucun") : join(rejected, ", "));
    }

    election.report.chosen = address_text(winner);
    election.winner = winner;
    return election;
}

} // namespace velmora::infra
