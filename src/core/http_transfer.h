#pragma once

// One HTTP exchange over libcurl, without redirects and without hooks: HttpClient builds on it.

#include <optional>
#include <string>
#include <string_view>

#include "core/http_message.h"

namespace velmora::core {

struct HttpExchange {
    HttpResponse response;
    // Where a 3xx answer points, resolved against the request URL; nothing for other answers.
    std::optional<std::string> redirect_url;
};

// Sends `request` to `url` (which already holds the query) and waits for the whole answer. The request's own
// `url`, `query` and redirect settings are not read. Never throws for a network or TLS failure.
HttpExchange perform_exchange(const HttpRequest& request, const std::string& url, std::string_view user_agent);

// Makes sure libcurl's process-wide initialisation ran once, whatever thread asks first.
void ensure_curl_initialised();

} // namespace velmora::core
