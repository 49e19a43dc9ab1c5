#include "trevalix/results_client.h"

#include <utility>

#include "core/json_read.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

constexpr const char* API_PREFIX = "[API] ";

// An answer of another shape than an object counts as no answer.
std::optional<nlohmann::json> object_or_nothing(std::optional<nlohmann::json> answer)
{
    if (answer && !answer->is_object()) {
        return std::nullopt;
    }
    return answer;
}

} // namespace

ApiClient::ApiClient(HdsEndpoint endpoint)
    : base_url_(without_trailing_slashes(endpoint.base_url))
    , num_pharma_(std::move(endpoint.num_pharma))
    , api_key_provider_(std::move(endpoint.api_key))
    , http_(http_client_of(endpoint))
    , url_allowed_(std::move(endpoint.url_allowed))
{
}

std::string ApiClient::api_key() const
{
    return read_key(api_key_provider_, trevalix_log(), API_PREFIX);
}

bool ApiClient::configured() const
{
    return !base_url_.empty() && !num_pharma_.empty() && !api_key().empty();
}

std::optional<core::HttpResponse> ApiClient::send(const std::string& path, nlohmann::ordered_json payload,
                                                   std::size_t max_body_bytes) const
{
    const std::string key = api_key();
    if (base_url_.empty() || num_pharma_.empty() || key.empty()) {
        return std::nullopt;
    }
    payload.erase("num_pharma");
    payload["num_pharma"] = num_pharma_;
    core::HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + path;
    request.headers.set("X-Api-Key", key);
    request.raw_body = core::RawBody{payload.dump(), "application/json"};
    HTTP_TIMEOUT.apply_to(request);
    request.body_limit = core::BodyLimit{.max_bytes = max_body_bytes};
    core::HttpResponse response = send_to_hds(*http_, url_allowed_, std::move(request));
    const auto log = trevalix_log();
    // An answer over its bound (status given, body dropped) counts as none, as a failed transfer does.
    if (response.status == 0 || response.error != core::HttpErrorKind::None) {
        log->debug("[API] {} injoignable : {}", path, core::capped_for_log(response.error_text));
        return std::nullopt;
    }
    if (response.status == 429) {
        log->warn("[API] {} : quota atteint (429)", path);
        return std::nullopt;
    }
    if (response.status >= 400) {
        log->debug("[API] {} HTTP {}", path, response.status);
        return std::nullopt;
    }
    return response;
}

std::optional<nlohmann::json> ApiClient::post(const std::string& path, nlohmann::ordered_json payload) const
{
    const auto response = send(path, std::move(payload), core::DEFAULT_BODY_MAX_BYTES);
    if (!response) {
        return std::nullopt;
    }
    core::JsonReadError error;
    nlohmann::json decoded = core::parse_json(response->body, &error);
    if (decoded.is_discarded()) {
        // A body that is no JSON at all (a proxy's page, nothing) is the server's usual silence; one nested beyond
        // what the reader takes is refused, and said, as every other refused answer.
        if (core::nesting_overflow_at(response->body)) {
            trevalix_log()->debug("[API] {} réponse refusée : {}", path, core::json_error_text(error));
        }
        return std::nullopt;
    }
    return decoded;
}

std::optional<std::string> ApiClient::post_raw(const std::string& path, nlohmann::ordered_json payload,
                                               std::size_t max_body_bytes) const
{
    const auto response = send(path, std::move(payload), max_body_bytes);
    if (!response) {
        return std::nullopt;
    }
    return response->body;
}

std::optional<nlohmann::json> ApiClient::status(const std::string& client_id) const
{
    return object_or_nothing(post("/api/v1/ordonnances/status/", {{"client_id", client_id}}));
}

std::optional<nlohmann::json> ApiClient::result(const std::string& client_id) const
{
    return object_or_nothing(post("/api/v1/ordonnances/result/", {{"client_id", client_id}}));
}

std::optional<nlohmann::json> ApiClient::basket_check(const std::string& client_id,
                                                      const std::vector<std::string>& codes,
                                                      const std::vector<std::string>& client_ids,
                                                      const std::vector<std::string>& conformes, bool rejeu) const
{
    nlohmann::ordered_json body;
    body["client_id"] = client_id;
    body["codes"] = codes;
    if (!client_ids.empty()) {
        body["client_ids"] = client_ids;
    }
    if (!conformes.empty()) {
        body["conformes"] = conformes;
    }
    if (rejeu) {
        body["rejeu"] = true;
    }
    return object_or_nothing(post("/api/v1/ordonnances/basket-check/", std::move(body)));
}

std::optional<nlohmann::json> ApiClient::feedback(const std::string& client_id, const std::string& kind,
                                                  const std::string& verdict, long long item_id,
                                                  const nlohmann::json& context) const
{
    nlohmann::ordered_json body;
    body["client_id"] = client_id;
    body["kind"] = kind;
    body["verdict"] = verdict;
    body["item_id"] = item_id;
    body["context"] = (context.is_null() || context.empty()) ? nlohmann::ordered_json::object()
                                                             : nlohmann::ordered_json::parse(context.dump());
    return post("/api/v1/ordonnances/feedback/", std::move(body));
}

std::optional<std::string> ApiClient::page_jpeg(const std::string& client_id, int page_index) const
{
    auto body = post_raw("/api/v1/ordonnances/page/", {{"client_id", client_id}, {"page_index", page_index}},
                         PAGE_JPEG_MAX_BYTES);
    if (!body || body->empty()) {
        return std::nullopt;
    }
    return body;
}

void feedback_async(std::shared_ptr<const ApiClient> api, std::string client_id, std::string kind,
                    std::string verdict, long long item_id, nlohmann::json context)
{
    core::run_detached("feedback-post", [api = std::move(api), client_id = std::move(client_id),
                                         kind = std::move(kind), verdict = std::move(verdict), item_id,
                                         context = std::move(context)] {
        api->feedback(client_id, kind, verdict, item_id, context);
    });
}

} // namespace velmora::trevalix
