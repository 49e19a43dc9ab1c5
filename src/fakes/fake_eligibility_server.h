#pragma once

// A pharmacy eligibility server for the tests, on 127.0.0.1: a plain HTTP listener and, when asked, an HTTPS
// listener with the shared test certificate, both answering the same routes from the same patient files:
//
// - GET /health: {"status": "ok", "version": <version>} (no token asked);
// - GET /patient/eligibilities-by-name: the patient's eligibilities ("ok"), "not_found", or "ambiguous" when
//   several files bear the name and no `dob` tells them apart;
// - GET /patient/assurance: the patient's insurance data, same statuses; 404 when the server is "outdated".
//
// Patient routes answer 401 unless the request carries "Authorization: Bearer <token>". Scripted answers
// queued for a path are served first, in order, before the computed ones resume; a path told to stall then
// hangs as a server that never finishes its answer.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* FAKE_ELIGIBILITY_TOKEN
    = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct FakePatient {
    std::string nom;
    std::string prenom;
    // JJ/MM/AAAA.
    std::string dob;
    nlohmann::json eligibilities = nlohmann::json::array();
    // The fields of the insurance answer (nir, organisme, rang); `naissance` is added from `dob`.
    nlohmann::json assurance = nlohmann::json::object();
    // More fields of her eligibilities answer (her household holder "ti", her "bilan_prevention", ...), over
    // those the server always answers.
    nlohmann::json answer_fields = nlohmann::json::object();
};

struct FakeEligibilityOptions {
    std::string token = FAKE_ELIGIBILITY_TOKEN;
    // Also listen over HTTPS with TestCertificate::shared().
    bool https = false;
    std::string version = "2.4.0";
    // An older server: /patient/assurance is unknown (404).
    bool without_assurance = false;
};

class FakeEligibilityServer {
public:
    explicit FakeEligibilityServer(FakeEligibilityOptions options = {});
    ~FakeEligibilityServer();

    FakeEligibilityServer(const FakeEligibilityServer&) = delete;
    FakeEligibilityServer& operator=(const FakeEligibilityServer&) = delete;

    int port() const;
    // The HTTPS port; nothing without HTTPS.
    std::optional<int> tls_port() const;
    // SHA-256 of the HTTPS certificate; empty without HTTPS.
    std::string fingerprint() const;
    const std::string& token() const { return options_.token; }

    void add_patient(FakePatient patient);
    // Served to the next request(s) of `path`, over either listener, before the computed answers.
    void queue_answer(const std::string& path, ScriptedAnswer answer);
    // From now on, every request of `path` not served by a queued answer gets headers announcing a body and
    // nothing more, until release_stalled or the server's end.
    void stall(const std::string& path);
    // Ends every stalled answer now, and those to come at once, over both listeners.
    void release_stalled();

    // Requests received on `path`, over each listener.
    std::vector<RecordedRequest> http_requests(const std::string& path) const;
    std::vector<RecordedRequest> https_requests(const std::string& path) const;
    // Every request received, over both listeners (plain HTTP first).
    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;

private:
    void install_routes(FakeServer& server);
    ScriptedAnswer answer_for(const std::string& path, const RecordedRequest& request);
    ScriptedAnswer eligibilities(const RecordedRequest& request) const;
    ScriptedAnswer assurance(const RecordedRequest& request) const;
    // The files matching the request's nom, prenom and dob: nothing when none, several when ambiguous.
    std::vector<FakePatient> matching(const RecordedRequest& request) const;

    const FakeEligibilityOptions options_;
    mutable std::mutex mutex_;
    std::vector<FakePatient> patients_;
    std::map<std::string, std::deque<ScriptedAnswer>> queued_;
    std::set<std::string> stalled_;
    // Declared last: their threads stop before the state above goes away.
    std::unique_ptr<FakeServer> http_;
    std::unique_ptr<FakeServer> https_;
};

} // namespace velmora::fakes
