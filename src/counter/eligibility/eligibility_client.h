#pragma once

// The counter's client of the pharmacy eligibility server in use (see eligibility_discovery.h).
//
// - The patient query GET /patient/eligibilities-by-name, with the bearer token, over the secure channel of
//   infra::TlsClient (HTTPS pinned to the announced fingerprint, plain HTTP as fall-back unless the pharmacy
//   requires TLS for patient routes).
// - The read time-out of patient calls, served by the main server and clamped to 4-60 s.
// - The "error" counter: a server that answers "error" three times in a row is forgotten, and so is a server
//   that neither channel reaches, so that discovery looks again.
// - A plain GET for non-patient data (the product resolver's map).
//
// Nothing here throws to its caller: failures come back as nothing. No identity value, no patient URL and no
// server body is ever logged; the reply stays in memory.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <nlohmann/json.hpp>

#include "core/http.h"
#include "infra/tls_client.h"
#include "counter/eligibility/eligibility_discovery.h"

namespace velmora::counter {

inline constexpr double ELIGIBILITY_READ_TIMEOUT_DEFAULT = 20.0;
inline constexpr double ELIGIBILITY_READ_TIMEOUT_MIN = 4.0;
inline constexpr double ELIGIBILITY_READ_TIMEOUT_MAX = 60.0;
// Connect time-out of the plain HTTP patient call (seconds).
inline constexpr double PATIENT_CONNECT_TIMEOUT = 2.0;
// Connect and read time-out of eligibility_get when the caller gives none (seconds).
inline constexpr double ELIGIBILITY_GET_TIMEOUT = 8.0;
// Consecutive "error" replies after which the server is forgotten.
inline constexpr int MAX_ELIG_FUNCTIONAL_FAILURES = 3;
inline constexpr const char* ELIGIBILITIES_BY_NAME_PATH = "/patient/eligibilities-by-name";
// The most bytes of a patient reply (eligibilities, insurance) read from the pharmacy server: any machine of
// the network that announces itself can answer, so the transfer ends once a body passes this bound.
inline constexpr std::size_t PATIENT_REPLY_MAX_BYTES = 2 * 1024 * 1024;

// The read time-out of patient calls: 20.0 s at start, then the last value the main server served. Read and
// written whole from any thread; held in memory only.
class EligibilityReadTimeout {
public:
    // Tests start from a shorter value to exercise a read time-out quickly.
    explicit EligibilityReadTimeout(double initial_seconds = ELIGIBILITY_READ_TIMEOUT_DEFAULT)
        : seconds_(initial_seconds)
    {
    }

    double seconds() const { return seconds_.load(); }

    // Applies `eligibility_timeout_seconds` of a settings block (a non-object counts as empty): converted to a
    // number and clamped to 4-60 s. True when the value changed by 0.01 s or more; false, unchanged, when the
    // key is missing or null or not a number.
    bool apply(const nlohmann::json& settings_block);

private:
    std::atomic<double> seconds_;
};

// The whole bound of a patient call, both channels together (seconds): the plain call's connect time-out and the
// read time-out, so a server that trickles on both its ports holds the counter no longer than a silent one.
double patient_query_budget(double read_timeout_seconds);

// What the counter read of the patient at the counter.
struct PatientQuery {
    std::string nom{};
    std::string prenom{};
    std::optional<QDate> dob{};
    std::optional<long long> age{};
};

// The query string of the patient query, in order: nom, prenom, dob (JJ/MM/AAAA) when a valid date is given,
// age when given (0 included).
std::vector<std::pair<std::string, std::string>> patient_query_params(const PatientQuery& query);

// A typed view of an EligibilityReply, every key with its default when missing or of another type. Items stay
// JSON objects: they travel unchanged to the ticket, the statistics and the health-data server.
struct EligibilityReply {
    std::optional<std::string> status{};
    std::vector<nlohmann::json> eligibilities{};
    std::vector<nlohmann::json> pending_opioid{};
    // Nothing when the key is missing (the test-strip ceiling then arms an empty list).
    std::optional<std::vector<nlohmann::json>> pending_strips{};
    std::optional<std::string> ti{};
    std::optional<long long> patient_age{};
    std::optional<std::string> patient_label{};
    // ISO date AAAA-MM-JJ, as sent.
    std::optional<std::string> patient_birth{};
    std::optional<nlohmann::json> bilan_prevention{};
    nlohmann::json entretiens = nlohmann::json::object();

    static EligibilityReply from_json(const nlohmann::json& reply);
};

struct EligibilityGetOptions {
    core::HttpHeaders headers{};
    // One value for connect and read (seconds).
    double timeout = ELIGIBILITY_GET_TIMEOUT;
    // Sent only when not empty.
    std::vector<std::pair<std::string, std::string>> params{};
    // A download: the HTTPS attempt reads for `timeout` instead of the sales path's short delay.
    bool telechargement = false;
    // The answer's body may not pass this many bytes; none when empty. Beyond it the transfer stops and the
    // answer comes back with error TooLarge and no body, from the channel that reached the server, which is
    // not asked again over the other one.
    std::optional<std::size_t> max_body_bytes{};
    // Asked while the transfer runs; true ends it at once (core::HttpRequest::cancelled). Empty: never.
    std::function<bool()> cancelled{};
    // The whole call's bound (core::HttpRequest::deadline_seconds); none: the HTTP client's default.
    std::optional<double> deadline_seconds{};
};

// The server record, the channel and the time-out must outlive the client. The patient query and the error
// counter belong to the monitoring thread; eligibility_get may be called from any thread.
class EligibilityClient {
public:
    EligibilityClient(EligibilityServer& server, infra::TlsClient& channel, const EligibilityReadTimeout& read_timeout,
                      std::string token);

    // The reply object as parsed, or nothing: no server known (no call), neither channel reached the server
    // (the server is forgotten), an HTTP status of 400 or above, or a body that is not a JSON object (the server
    // stays). The whole query, the HTTPS attempt and the plain HTTP fall-back together, is held to
    // patient_query_budget of the read time-out. `cancelled` is asked while it runs (core::HttpRequest::cancelled):
    // true ends it at once with nothing, the server kept.
    std::optional<nlohmann::json> call_eligibilities_by_name(
        const PatientQuery& query, const std::function<bool()>& cancelled = {});

    // Counts consecutive replies whose status is "error" and forgets the server at the third; any other reply
    // sets the count back to 0. The reply is read where it lies, never copied.
    void note_elig_functional_result(const nlohmann::json& reply);
    int functional_failures() const;

    // GET `path` on the server in use for non-patient data: the answer whatever its status (or refused by
    // `max_body_bytes`), or nothing when no server is known or neither channel reached it. The caller supplies
    // its headers.
    std::optional<core::HttpResponse> eligibility_get(const std::string& path,
                                                      const EligibilityGetOptions& options = {}) const;

private:
    EligibilityServer& server_;
    infra::TlsClient& channel_;
    const EligibilityReadTimeout& read_timeout_;
    const std::string token_;

    mutable std::mutex failures_mutex_;
    int functional_failures_ = 0;
};

// The channel request of a call to `address`.
infra::ChannelRequest channel_request(const ServerAddress& address, std::string path, infra::RequestOptions options);

} // namespace velmora::counter
