/*
 * Keeps a scripted answer set per chat route and has a FakeServer serve from it. The constructor
 * fills the route map, then registers one handler per entry; each handler passes its request to
 * `State::next`, which picks the reply. Tests change the same state through `require_token`,
 * `answer` and `answer_once`, so the map and token are used under one mutex once the handlers
 * exist. No route is added after construction, and naming an unknown one makes `at` throw
 * `std::out_of_range`.
 */
#include "support/fake_chat_server.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora::testing {

namespace fake_chat_server {

// `once` is a queue whose front is served next; `standing` is served whenever the queue is empty
// and is never used up.
struct RouteScript {
    std::string method;
    ScriptedAnswer standing;
    std::deque<ScriptedAnswer> once;
};

ScriptedAnswer default_catalogue()
{
    // The extra braces inside `array` make the four pairs one object; without them the result
    // would be an array of four two-element arrays.
    return ScriptedAnswer::json({{"status", "success"},
                                 {"entrees",
                                  nlohmann::json::array({{{"id", "toux"},
                                                          {"libelle", "Toux"},
                                                          {"mots", nlohmann::json::array({"toux", "gorge"})},
                                                          {"questions", nlohmann::json::array()}}})}});
}

ScriptedAnswer default_fiche()
{
    return ScriptedAnswer::json({{"status", "success"},
                                 {"exchange_id", 7},
                                 {"titre", "Toux sèche"},
                                 {"profil", "Adulte"},
                                 {"argumentaire", ""},
                                 {"ticket", nullptr},
                                 {"sections", nlohmann::json::array()}});
}

} // namespace fake_chat_server

struct FakeChatServer::State {
    std::mutex mutex;
    std::optional<std::string> token;
    std::map<std::string, fake_chat_server::RouteScript> routes;

    ScriptedAnswer next(const std::string& route, const RecordedRequest& request)
    {
        const std::lock_guard lock(mutex);
        // The token is checked before the script is touched, so a rejected request uses up no
        // one-shot answer.
        if (token && request.header("X-Api-Token") != token) {
            return ScriptedAnswer::json({{"status", "error"}, {"message", "Jeton du poste invalide."}}, 401);
        }
        auto& script = routes.at(route);
        if (!script.once.empty()) {
            // The answer is moved out before `pop_front` destroys its slot. With A and B queued,
            // three requests get A, B, then the standing answer.
            ScriptedAnswer answer = std::move(script.once.front());
            script.once.pop_front();
            return answer;
        }
        return script.standing;
    }
};

FakeChatServer::FakeChatServer(FakeServer& server) : server_(server), state_(std::make_shared<State>())
{
    const ScriptedAnswer ok = ScriptedAnswer::json({{"ok", true}});
    state_->routes[OVELA_ASK_ROUTE] = {"POST", ovela_success("Réponse de test."), {}};
    state_->routes[OVELA_FEEDBACK_ROUTE] = {"POST", ok, {}};
    state_->routes[CONSEIL_ASK_ROUTE] = {"POST", conseil_success("Conseil de test."), {}};
    state_->routes[CONSEIL_FEEDBACK_ROUTE] = {"POST", ok, {}};
    state_->routes[CONSEIL_TICKET_PRINTED_ROUTE] = {"POST", ok, {}};
    state_->routes[OTC_CATALOGUE_ROUTE] = {"GET", fake_chat_server::default_catalogue(), {}};
    state_->routes[OTC_FICHE_ROUTE] = {"POST", fake_chat_server::default_fiche(), {}};
    // Runs after the map is filled, since only routes present here get a handler. Each lambda owns
    // a copy of the path and a share of the state, so neither dangles once the constructor returns
    // or this object is destroyed.
    for (const auto& [route, script] : state_->routes) {
        server_.handle(script.method, route,
                       [state = state_, path = route](const RecordedRequest& request) { return state->next(path, request); });
    }
}

FakeChatServer::~FakeChatServer() = default;

void FakeChatServer::require_token(std::string token)
{
    const std::lock_guard lock(state_->mutex);
    // Once set, the check stays on: a later call replaces the token but nothing clears it.
    state_->token = std::move(token);
}

void FakeChatServer::answer(const std::string& route, ScriptedAnswer answer)
{
    const std::lock_guard lock(state_->mutex);
    // One-shot answers already queued stay ahead of the new standing answer.
    state_->routes.at(route).standing = std::move(answer);
}

void FakeChatServer::answer_once(const std::string& route, ScriptedAnswer answer)
{
    const std::lock_guard lock(state_->mutex);
    state_->routes.at(route).once.push_back(std::move(answer));
}

std::vector<RecordedRequest> FakeChatServer::requests(const std::string& route) const
{
    const std::lock_guard lock(state_->mutex);
    return server_.requests_to(state_->routes.at(route).method, route);
}

std::vector<nlohmann::ordered_json> FakeChatServer::bodies(const std::string& route) const
{
    // Takes no lock here because `requests` locks the same non-recursive mutex.
    std::vector<nlohmann::ordered_json> result;
    for (const auto& request : requests(route)) {
        // With exceptions turned off, a malformed or empty body parses to a discarded value; it is
        // stored as null, so index i still matches request i.
        auto parsed = nlohmann::ordered_json::parse(request.body, nullptr, false);
        result.push_back(parsed.is_discarded() ? nlohmann::ordered_json(nullptr) : std::move(parsed));
    }
    return result;
}

ScriptedAnswer FakeChatServer::ovela_success(const std::string& answer, const nlohmann::json& sources,
                                             const nlohmann::json& exchange_id)
{
    return ScriptedAnswer::json(
        {{"status", "success"}, {"answer", answer}, {"sources", sources}, {"exchange_id", exchange_id}});
}

ScriptedAnswer FakeChatServer::conseil_success(const std::string& answer, const nlohmann::json& exchange_id,
                                               const nlohmann::json& ticket)
{
    return ScriptedAnswer::json(
        {{"status", "success"}, {"answer", answer}, {"exchange_id", exchange_id}, {"ticket", ticket}});
}

ScriptedAnswer FakeChatServer::html_error(int status)
{
    return ScriptedAnswer::text("<html><head><title>" + std::to_string(status) +
                                    "</title></head><body><h1>Service Unavailable</h1></body></html>",
                                status, "text/html");
}

} // namespace velmora::testing
