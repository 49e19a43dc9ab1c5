#include "counter/chat/chat_post.h"

#include "core/json_text.h"

namespace velmora::counter {

core::HttpResponse post_chat_json(const std::shared_ptr<const core::HttpClient>& http, const std::string& url,
                                  const nlohmann::ordered_json& body, double timeout_seconds,
                                  std::optional<std::size_t> max_body_bytes)
{
    if (!http) {
        core::HttpResponse none;
        none.error = core::HttpErrorKind::Other;
        none.error_text = "no HTTP client";
        return none;
    }
    core::HttpRequest request = core::json_text_post(url, core::dump_json(body), {timeout_seconds, timeout_seconds});
    if (max_body_bytes) {
        request.body_limit = core::BodyLimit{.max_bytes = *max_body_bytes, .past = core::BodyLimit::Past::Fail};
    }
    return http->send(request);
}

std::string chat_transport_reason(const core::HttpResponse& response)
{
    return std::string(core::to_string(response.error)) + ": " + response.error_text;
}

} // namespace velmora::counter
