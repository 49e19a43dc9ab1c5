#pragma once

// What both chats' server calls share: the station values a call carries, the question's body, a JSON POST with
// one time-out for connecting and reading, the texts of a failed exchange and the debug line that logs one.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/http.h"

namespace velmora::chat {

// The station values a call carries, read when the call runs on its worker. The operator goes by his code only,
// never a name; nothing when none is known (sent as null).
struct ChatStationValues {
    nlohmann::ordered_json num_pharma = "";
    nlohmann::ordered_json num_comptoir = 9;
    nlohmann::ordered_json pharmacy_id = "";
    std::optional<long long> operator_code{};
};

// The operator's code, or null.
nlohmann::ordered_json operator_code_json(const std::optional<long long>& code);

// {num_pharma, num_comptoir, pharmacy_id, question, history, operator_code} in this order; a history that is not
// a list goes as an empty one.
nlohmann::ordered_json chat_question_body(const ChatStationValues& station, const std::string& question,
                                          const nlohmann::ordered_json& history);

// POSTs `body` (Python's json.dumps text, key order kept) to `url`, `timeout_seconds` to connect and as much to
// read. A body over `max_body_bytes` (when given) ends the transfer, error TooLarge. Without a client, a failed
// answer whose text says so.
core::HttpResponse post_chat_json(const std::shared_ptr<const core::HttpClient>& http, const std::string& url,
                                  const nlohmann::ordered_json& body, double timeout_seconds,
                                  std::optional<std::size_t> max_body_bytes = std::nullopt);

// The transfer failure's kind and libcurl's text; neither holds a body.
std::string chat_transport_reason(const core::HttpResponse& response);

// "Erreur serveur (<status>)".
std::string server_error_text(long status);

// "[<tag>] <what> error: <reason>" at debug level; nothing without a logger.
void log_chat_failure(const std::shared_ptr<spdlog::logger>& log, const char* tag, const char* what,
                      const std::string& reason);

} // namespace velmora::chat
