#pragma once

// What both chats' server calls share: a JSON POST with one time-out for connecting and reading, and the text a
// failed transfer is logged by.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/http.h"

namespace velmora::counter {

// POSTs `body` (Python's json.dumps text, key order kept) to `url`, `timeout_seconds` to connect and as much to
// read. A body over `max_body_bytes` (when given) ends the transfer, error TooLarge. Without a client, a failed
// answer whose text says so.
core::HttpResponse post_chat_json(const std::shared_ptr<const core::HttpClient>& http, const std::string& url,
                                  const nlohmann::ordered_json& body, double timeout_seconds,
                                  std::optional<std::size_t> max_body_bytes = std::nullopt);

// The transfer failure's kind and libcurl's text; neither holds a body.
std::string chat_transport_reason(const core::HttpResponse& response);

} // namespace velmora::counter
