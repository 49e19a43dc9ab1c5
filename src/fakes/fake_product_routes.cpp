#include "fakes/fake_product_routes.h"

#include <utility>

namespace velmora::fakes {

namespace {

constexpr const char* RESOLVE = "/products/resolve";
constexpr const char* META = "/products/map/meta";
constexpr const char* MAP_FILE = "/products/map.db";

} // namespace

void FakeProductRoutes::resolve_to(const std::string& pid, nlohmann::json code)
{
    const std::lock_guard lock(mutex_);
    resolved_[pid] = std::move(code);
}

void FakeProductRoutes::answer_resolve(ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    resolve_answer_ = std::move(answer);
}

void FakeProductRoutes::publish(std::string file_bytes, nlohmann::json description)
{
    const std::lock_guard lock(mutex_);
    map_bytes_ = std::move(file_bytes);
    description_ = std::move(description);
}

void FakeProductRoutes::answer_meta(ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    meta_answer_ = std::move(answer);
}

void FakeProductRoutes::answer_map(ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    map_answer_ = std::move(answer);
}

ScriptedAnswer FakeProductRoutes::serve(const RecordedRequest& request) const
{
    if (request.header("Authorization") != "Bearer " + token_) {
        return ScriptedAnswer::json({{"detail", "unauthorized"}}, 401);
    }
    const std::lock_guard lock(mutex_);
    if (request.path == RESOLVE) {
        if (resolve_answer_) {
            return *resolve_answer_;
        }
        nlohmann::json resolved = nlohmann::json::object();
        const std::string pid = request.query_value("pids").value_or("");
        if (const auto found = resolved_.find(pid); found != resolved_.end()) {
            resolved[pid] = found->second;
        }
        return ScriptedAnswer::json({{"resolved", resolved}});
    }
    if (request.path == META) {
        if (meta_answer_) {
            return *meta_answer_;
        }
        return map_bytes_ ? ScriptedAnswer::json(description_) : ScriptedAnswer::json({{"detail", "no map"}}, 404);
    }
    if (map_answer_) {
        return *map_answer_;
    }
    return map_bytes_ ? ScriptedAnswer::text(*map_bytes_, 200, "application/octet-stream")
                      : ScriptedAnswer::json({{"detail", "no map"}}, 404);
}

std::shared_ptr<FakeProductRoutes> install_product_routes(FakeServer& server, std::string token)
{
    auto routes = std::make_shared<FakeProductRoutes>(std::move(token));
    for (const char* path : {RESOLVE, META, MAP_FILE}) {
        server.handle("GET", path, [routes](const RecordedRequest& request) { return routes->serve(request); });
    }
    return routes;
}

} // namespace velmora::fakes
