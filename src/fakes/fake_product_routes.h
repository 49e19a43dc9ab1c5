#pragma once

// The product routes of the pharmacy eligibility server, installed on a FakeServer of the test:
//
// - GET /products/resolve?pids=<id>: {"resolved": {<id>: <code>}} with the codes set by `resolve_to` (unknown
//   ids left out), unless an answer was scripted with `answer_resolve`;
// - GET /products/map/meta: the description set by `publish` ({"sha256", "row_count", "num_pharma"}), 404
//   while nothing is published, or the answer scripted with `answer_meta`;
// - GET /products/map.db: the published file's bytes, 404 while nothing is published, or the answer scripted
//   with `answer_map`.
//
// Every route answers 401 unless the request carries "Authorization: Bearer <token>".

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

class FakeProductRoutes {
public:
    explicit FakeProductRoutes(std::string token) : token_(std::move(token)) {}

    void resolve_to(const std::string& pid, nlohmann::json code);
    void answer_resolve(ScriptedAnswer answer);
    // Publishes a map: its file's bytes and the description served for it.
    void publish(std::string file_bytes, nlohmann::json description);
    void answer_meta(ScriptedAnswer answer);
    void answer_map(ScriptedAnswer answer);

    ScriptedAnswer serve(const RecordedRequest& request) const;

private:
    const std::string token_;
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> resolved_;
    std::optional<ScriptedAnswer> resolve_answer_;
    std::optional<std::string> map_bytes_;
    nlohmann::json description_;
    std::optional<ScriptedAnswer> meta_answer_;
    std::optional<ScriptedAnswer> map_answer_;
};

// Installs the three routes on `server`, answered by the returned routes object (which the server's handlers
// share).
std::shared_ptr<FakeProductRoutes> install_product_routes(FakeServer& server, std::string token);

} // namespace velmora::fakes
