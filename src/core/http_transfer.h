#pragma once

// One HTTP exchange over libcurl, without redirects and without hooks: HttpClient builds on it.

#include <chrono>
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

// Sends `request` to `url` (which already holds the query) and waits for the whole answer, at the latest until
// `deadline` (then error Timeout). The request's own `url`, `query`, redirect settings and deadline are not read;
// its body limit, or the default one, is. Never throws for a network or TLS failure.
HttpExchange perform_exchange(const HttpRequest& request, const std::string& url, std::string_view user_agent,
    std::chrono::steady_clock::time_point deadline);

// Makes sure libcurl's process-wide initialisation ran once, whatever thread asks first.
void ensure_curl_initialised();

} // namespace velmora::core
