#pragma once

// A health-data server for the tests, on 127.0.0.1 over plain HTTP, answering POST on its eight routes:
//
//   /api/v1/refusals/check/            default {"blocked": {}}
//   /api/v1/refusals/record/           default {"ok": true}
//   /api/v1/accompagnements/check/     default {"accompaniments": [], "entretiens": [], "resolution": {}}
//   /api/v1/accompagnements/record/    default {"ok": true}
//   /api/v1/accompagnements/log/       default {"ok": true}
//   /api/v1/renouvellement/comptoir/etat/      default {"ok": true, "inscrit": false}
//   /api/v1/renouvellement/comptoir/inscrire/  default {"ok": true, "inscrit": true}
//   /api/v1/renouvellement/comptoir/remis/     default {"ok": true, "deja": false}
//
// and on the six prescription routes under /api/v1/ordonnances/, which by default play a server that analyses
// every prescription at once:
//
//   upload/        multipart num_pharma, client_id, scanned_at, file: 202 {"ok": true}; the client id is then known
//   status/        {"status": "done", "comptoir_enabled": true}
//   result/        the result set for that client id, else {"ok": true, "client_id": ..., "produits": []}
//   basket-check/  {"comptoir_enabled": true, "verdicts": []}
//   feedback/      {"ok": true}
//   page/          a few JPEG bytes (image/jpeg)
//
// status/, result/ and page/ answer 404 {"detail": "unknown client_id"} for a client id never uploaded.
//
// Every route answers 401 {"detail": "invalid api key"} unless the request carries "X-Api-Key: <key>".
// A test scripts a route's standing answer, computes it from the request, or queues answers served first, in
// order, before the standing one resumes. Every request is recorded, those refused for their key included.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* FAKE_HDS_KEY = "hds-test-key-7f3a";

inline constexpr const char* HDS_ROUTE_REFUSAL_CHECK = "/api/v1/refusals/check/";
inline constexpr const char* HDS_ROUTE_REFUSAL_RECORD = "/api/v1/refusals/record/";
inline constexpr const char* HDS_ROUTE_ACCOMP_CHECK = "/api/v1/accompagnements/check/";
inline constexpr const char* HDS_ROUTE_ACCOMP_RECORD = "/api/v1/accompagnements/record/";
inline constexpr const char* HDS_ROUTE_ACCOMP_LOG = "/api/v1/accompagnements/log/";
inline constexpr const char* HDS_ROUTE_RENOUV_ETAT = "/api/v1/renouvellement/comptoir/etat/";
inline constexpr const char* HDS_ROUTE_RENOUV_INSCRIRE = "/api/v1/renouvellement/comptoir/inscrire/";
inline constexpr const char* HDS_ROUTE_RENOUV_REMIS = "/api/v1/renouvellement/comptoir/remis/";

inline constexpr const char* HDS_ROUTE_ORDO_UPLOAD = "/api/v1/ordonnances/upload/";
inline constexpr const char* HDS_ROUTE_ORDO_STATUS = "/api/v1/ordonnances/status/";
inline constexpr const char* HDS_ROUTE_ORDO_RESULT = "/api/v1/ordonnances/result/";
inline constexpr const char* HDS_ROUTE_ORDO_BASKET = "/api/v1/ordonnances/basket-check/";
inline constexpr const char* HDS_ROUTE_ORDO_FEEDBACK = "/api/v1/ordonnances/feedback/";
inline constexpr const char* HDS_ROUTE_ORDO_PAGE = "/api/v1/ordonnances/page/";

// The main server's route that hands the pharmacy's key to the counter.
inline constexpr const char* HDS_CREDENTIALS_ROUTE = "/chat/api/hds-credentials/";

// Scripts POST HDS_CREDENTIALS_ROUTE on the main server to answer 200 {"api_key": api_key}.
void answer_hds_credentials(FakeServer& main_server, const std::string& api_key = FAKE_HDS_KEY);

class FakeHdsServer {
public:
    explicit FakeHdsServer(std::string api_key = FAKE_HDS_KEY);
    ~FakeHdsServer();

    FakeHdsServer(const FakeHdsServer&) = delete;
    FakeHdsServer& operator=(const FakeHdsServer&) = delete;

    // "http://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    std::string url(const std::string& path) const;
    const std::string& api_key() const { return api_key_; }

    // The standing answer of a route (replacing the default).
    void answer(const std::string& route, ScriptedAnswer answer);
    void answer_json(const std::string& route, const nlohmann::json& body, int status = 200);
    // The standing answer computed from each request (called on the server's thread).
    void handle(const std::string& route, AnswerHandler handler);
    // Served to the next request(s) of `route` with a valid key, in order, before the standing answer.
    void queue_answer(const std::string& route, ScriptedAnswer answer);

    // Requests received on `route`, in order; every request received.
    std::vector<RecordedRequest> requests(const std::string& route) const;
    std::vector<RecordedRequest> all_requests() const;
    std::size_t request_count() const;
    // The JSON bodies received on `route`, in order (null for a body that is not JSON).
    std::vector<nlohmann::json> bodies(const std::string& route) const;
    void clear_requests();

    // Client ids received by the default upload route, in order.
    std::vector<std::string> uploaded_client_ids() const;
    // The result the default result route gives for that client id (which becomes known).
    void set_result(const std::string& client_id, const nlohmann::json& result);
    // The result given for every uploaded client id without a result of its own, its "client_id" set to the id.
    void set_default_result(const nlohmann::json& result);

private:
    ScriptedAnswer answer_for(const std::string& route, const RecordedRequest& request);
    void serve_ordonnances();
    bool known(const std::string& client_id) const;

    const std::string api_key_;
    mutable std::mutex mutex_;
    std::map<std::string, AnswerHandler> standing_;
    std::map<std::string, std::deque<ScriptedAnswer>> queued_;
    std::vector<std::string> uploaded_;
    std::map<std::string, nlohmann::json> results_;
    std::optional<nlohmann::json> default_result_;
    // Declared last: its thread stops before the state above goes away.
    std::unique_ptr<FakeServer> server_;
};

} // namespace velmora::fakes
