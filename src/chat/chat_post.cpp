#include "chat/chat_post.h"

#include "core/json_text.h"
#include "core/text_cap.h"

namespace velmora::chat {

nlohmann::ordered_json operator_code_json(const std::optional<long long>& code)
{
    return code ? nlohmann::ordered_json(*code) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json chat_question_body(const ChatStationValues& station, const std::string& question,
                                          const nlohmann::ordered_json& history)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["num_pharma"] = station.num_pharma;
    body["num_comptoir"] = station.num_comptoir;
    body["pharmacy_id"] = station.pharmacy_id;
    body["question"] = question;
    body["history"] = history.is_array() ? history : nlohmann::ordered_json::array();
    body["operator_code"] = operator_code_json(station.operator_code);
    return body;
}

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

std::string server_error_text(long status)
{
    return "Erreur serveur (" + std::to_string(status) + ")";
}

void log_chat_failure(const std::shared_ptr<spdlog::logger>& log, const char* tag, const char* what,
                      const std::string& reason)
{
    if (log) {
        log->debug("[{}] {} error: {}", tag, what, core::capped_for_log(reason));
    }
}

} // namespace velmora::chat
