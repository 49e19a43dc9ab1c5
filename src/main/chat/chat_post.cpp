#include "main/chat/chat_post.h"

#include "core/json_text.h"

namespace velmora::counter {

core::HttpResponse post_chat_json(const std::shared_ptr<const core::HttpClient>& http, const std::string& url,
                                  const nlohmann::ordered_json& body, double timeout_seconds)
{
    if (!http) {
        core::HttpResponse none;
        none.error = core::HttpErrorKind::Other;
        none.error_text = "no HTTP client";
        return none;
    }
    return http->send(core::json_text_post(url, core::dump_json(body), {timeout_seconds, timeout_seconds}));
}

std::string chat_transport_reason(const core::HttpResponse& response)
{
    return std::string(core::to_string(response.error)) + ": " + response.error_text;
}

} // namespace velmora::counter
