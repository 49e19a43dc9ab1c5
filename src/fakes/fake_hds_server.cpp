#include "fakes/fake_hds_server.h"

#include <array>
#include <utility>

namespace velmora::fakes {

namespace {

struct DefaultRoute {
    const char* route;
    const char* body;
};

const std::array<DefaultRoute, 8> DEFAULT_ROUTES{{
    {HDS_ROUTE_REFUSAL_CHECK, R"({"blocked": {}})"},
    {HDS_ROUTE_REFUSAL_RECORD, R"({"ok": true})"},
    {HDS_ROUTE_ACCOMP_CHECK, R"({"accompaniments": [], "entretiens": [], "resolution": {}})"},
    {HDS_ROUTE_ACCOMP_RECORD, R"({"ok": true})"},
    {HDS_ROUTE_ACCOMP_LOG, R"({"ok": true})"},
    {HDS_ROUTE_RENOUV_ETAT, R"({"ok": true, "inscrit": false})"},
    {HDS_ROUTE_RENOUV_INSCRIRE, R"({"ok": true, "inscrit": true})"},
    {HDS_ROUTE_RENOUV_REMIS, R"({"ok": true, "deja": false})"},
}};

} // namespace

void answer_hds_credentials(FakeServer& main_server, const std::string& api_key)
{
    main_server.answer_json("POST", HDS_CREDENTIALS_ROUTE, {{"api_key", api_key}});
}

FakeHdsServer::FakeHdsServer(std::string api_key)
    : api_key_(std::move(api_key))
    , server_(std::make_unique<FakeServer>())
{
    for (const auto& route : DEFAULT_ROUTES) {
        answer(route.route, ScriptedAnswer::text(route.body, 200, "application/json"));
        server_->handle("POST", route.route, [this, path = std::string(route.route)](const RecordedRequest& request) {
            return answer_for(path, request);
        });
    }
}

FakeHdsServer::~FakeHdsServer()
{
    server_.reset();
}

std::string FakeHdsServer::base_url() const
{
    return server_->base_url();
}

std::string FakeHdsServer::url(const std::string& path) const
{
    return server_->url(path);
}

void FakeHdsServer::answer(const std::string& route, ScriptedAnswer answer)
{
    handle(route, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void FakeHdsServer::answer_json(const std::string& route, const nlohmann::json& body, int status)
{
    answer(route, ScriptedAnswer::json(body, status));
}

void FakeHdsServer::handle(const std::string& route, AnswerHandler handler)
{
    const std::lock_guard lock(mutex_);
    standing_[route] = std::move(handler);
}

void FakeHdsServer::queue_answer(const std::string& route, ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    queued_[route].push_back(std::move(answer));
}

ScriptedAnswer FakeHdsServer::answer_for(const std::string& route, const RecordedRequest& request)
{
    if (request.header("X-Api-Key") != api_key_) {
        return ScriptedAnswer::json({{"detail", "invalid api key"}}, 401);
    }
    AnswerHandler handler;
    {
        const std::lock_guard lock(mutex_);
        auto& queued = queued_[route];
        if (!queued.empty()) {
            ScriptedAnswer next = std::move(queued.front());
            queued.pop_front();
            return next;
        }
        handler = standing_[route];
    }
    return handler(request);
}

std::vector<RecordedRequest> FakeHdsServer::requests(const std::string& route) const
{
    return server_->requests_to("POST", route);
}

std::vector<RecordedRequest> FakeHdsServer::all_requests() const
{
    return server_->requests();
}

std::size_t FakeHdsServer::request_count() const
{
    return server_->request_count();
}

std::vector<nlohmann::json> FakeHdsServer::bodies(const std::string& route) const
{
    std::vector<nlohmann::json> result;
    for (const auto& request : requests(route)) {
        result.push_back(request.json().value_or(nlohmann::json()));
    }
    return result;
}

void FakeHdsServer::clear_requests()
{
    server_->clear_requests();
}

} // namespace velmora::fakes
