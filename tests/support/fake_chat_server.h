#pragma once

// The main server's chat routes over a FakeServer: the assistant's question and rating, the advice chat's
// question, rating and printed-ticket report, and the OTC catalogue and sheet. Each route answers a plausible
// success until a test scripts it otherwise: a standing answer (`answer`) or answers used once each, in order,
// before the standing one (`answer_once`). A ScriptedAnswer carries any status, an empty or HTML body and a
// delay. With `require_token`, a request without that X-Api-Token header is answered 401 and served nothing
// else; the server records every request.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_server.h"

namespace velmora::testing {

inline constexpr const char* OVELA_ASK_ROUTE = "/chat/api/ovela/ask/";
inline constexpr const char* OVELA_FEEDBACK_ROUTE = "/chat/api/ovela/feedback/";
inline constexpr const char* CONSEIL_ASK_ROUTE = "/chat/api/para-assistant/ask/";
inline constexpr const char* CONSEIL_FEEDBACK_ROUTE = "/chat/api/para-assistant/feedback/";
inline constexpr const char* CONSEIL_TICKET_PRINTED_ROUTE = "/chat/api/para-assistant/ticket-printed/";
inline constexpr const char* OTC_CATALOGUE_ROUTE = "/chat/api/consultation-otc/catalogue/";
inline constexpr const char* OTC_FICHE_ROUTE = "/chat/api/consultation-otc/fiche/";

class FakeChatServer {
public:
    // Installs the seven routes on `server`, which must outlive this object.
    explicit FakeChatServer(FakeServer& server);
    ~FakeChatServer();

    FakeChatServer(const FakeChatServer&) = delete;
    FakeChatServer& operator=(const FakeChatServer&) = delete;

    std::string base_url() const { return server_.base_url(); }
    FakeServer& server() { return server_; }

    // Requests whose X-Api-Token differs from `token` (or is missing) get 401 {"status": "error", ...}.
    void require_token(std::string token);

    // The standing answer of a route (one of the *_ROUTE paths).
    void answer(const std::string& route, ScriptedAnswer answer);
    // An answer served once, before any later one-shot answer and before the standing answer.
    void answer_once(const std::string& route, ScriptedAnswer answer);

    // The requests received on a route, in order, and their JSON bodies with the keys in the order sent (null
    // for a body that is not JSON).
    std::vector<RecordedRequest> requests(const std::string& route) const;
    std::vector<nlohmann::ordered_json> bodies(const std::string& route) const;

    // A successful assistant answer: {"status": "success", "answer", "sources", "exchange_id"}.
    static ScriptedAnswer ovela_success(const std::string& answer, const nlohmann::json& sources = nlohmann::json::array(),
                                        const nlohmann::json& exchange_id = 1);
    // A successful advice answer: {"status": "success", "answer", "exchange_id", "ticket"}.
    static ScriptedAnswer conseil_success(const std::string& answer, const nlohmann::json& exchange_id = 1,
                                          const nlohmann::json& ticket = nullptr);
    // A proxy's HTML error page with that status.
    static ScriptedAnswer html_error(int status);

private:
    struct State;
    FakeServer& server_;
    std::shared_ptr<State> state_;
};

} // namespace velmora::testing
