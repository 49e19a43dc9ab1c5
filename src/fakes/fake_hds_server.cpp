#include "fakes/fake_hds_server.h"

#include <algorithm>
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

const std::array<const char*, 6> ORDONNANCE_ROUTES{HDS_ROUTE_ORDO_UPLOAD, HDS_ROUTE_ORDO_STATUS,
                                                  HDS_ROUTE_ORDO_RESULT, HDS_ROUTE_ORDO_BASKET,
                                                  HDS_ROUTE_ORDO_FEEDBACK, HDS_ROUTE_ORDO_PAGE};

std::string client_id_of(const RecordedRequest& request)
{
    const auto body = request.json();
    if (body && body->is_object() && body->contains("client_id") && (*body)["client_id"].is_string()) {
        return (*body)["client_id"].get<std::string>();
    }
    return {};
}

ScriptedAnswer unknown_client_id()
{
    return ScriptedAnswer::json({{"detail", "unknown client_id"}}, 404);
}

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
    serve_ordonnances();
}

void FakeHdsServer::serve_ordonnances()
{
    handle(HDS_ROUTE_ORDO_UPLOAD, [this](const RecordedRequest& request) {
        const RecordedPart* client_id = request.part("client_id");
        if (client_id == nullptr || request.part("file") == nullptr) {
            return ScriptedAnswer::json({{"detail", "missing part"}}, 400);
        }
        const std::lock_guard lock(mutex_);
        uploaded_.push_back(client_id->content);
        return ScriptedAnswer::json({{"ok", true}}, 202);
    });
    handle(HDS_ROUTE_ORDO_STATUS, [this](const RecordedRequest& request) {
        if (!known(client_id_of(request))) {
            return unknown_client_id();
        }
        return ScriptedAnswer::json({{"status", "done"}, {"comptoir_enabled", true}});
    });
    handle(HDS_ROUTE_ORDO_RESULT, [this](const RecordedRequest& request) {
        const std::string client_id = client_id_of(request);
        if (!known(client_id)) {
            return unknown_client_id();
        }
        const std::lock_guard lock(mutex_);
        if (const auto it = results_.find(client_id); it != results_.end()) {
            return ScriptedAnswer::json(it->second);
        }
        if (default_result_) {
            nlohmann::json result = *default_result_;
            result["client_id"] = client_id;
            return ScriptedAnswer::json(result);
        }
        return ScriptedAnswer::json(
            {{"ok", true}, {"client_id", client_id}, {"produits", nlohmann::json::array()}});
    });
    answer_json(HDS_ROUTE_ORDO_BASKET, {{"comptoir_enabled", true}, {"verdicts", nlohmann::json::array()}});
    answer_json(HDS_ROUTE_ORDO_FEEDBACK, {{"ok", true}});
    handle(HDS_ROUTE_ORDO_PAGE, [this](const RecordedRequest& request) {
        if (!known(client_id_of(request))) {
            return unknown_client_id();
        }
        return ScriptedAnswer::text(std::string("\xFF\xD8\xFF\xE0JFIF", 8), 200, "image/jpeg");
    });
    for (const char* route : ORDONNANCE_ROUTES) {
        server_->handle("POST", route, [this, path = std::string(route)](const RecordedRequest& request) {
            return answer_for(path, request);
        });
    }
}

bool FakeHdsServer::known(const std::string& client_id) const
{
    const std::lock_guard lock(mutex_);
    return results_.contains(client_id)
        || std::find(uploaded_.begin(), uploaded_.end(), client_id) != uploaded_.end();
}

std::vector<std::string> FakeHdsServer::uploaded_client_ids() const
{
    const std::lock_guard lock(mutex_);
    return uploaded_;
}

void FakeHdsServer::set_default_result(const nlohmann::json& result)
{
    const std::lock_guard lock(mutex_);
    default_result_ = result;
}

void FakeHdsServer::set_result(const std::string& client_id, const nlohmann::json& result)
{
    const std::lock_guard lock(mutex_);
    results_[client_id] = result;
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
