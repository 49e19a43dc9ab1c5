#pragma once

// The program's HTTP client over libcurl. Every call states its connect and read time-outs and is held to a whole
// deadline (its own, or DEFAULT_DEADLINE_SECONDS) and a body bound (its own, or DEFAULT_BODY_MAX_BYTES), so that a
// server that trickles or sends without end holds no caller past its budget; every failure comes back as a value
// inside the response (see HttpErrorKind), never as an exception.
//
// Hooks are registered per base URL: a hook's `before` runs on a request whose URL lies under that base URL
// (same scheme, host and port, path at a segment boundary) and may add a header such as a token; its `after`
// sees every answer from there. Hooks run on the caller's thread.
//
// Redirects are off unless a request asks for them. When they are on, the client follows them itself, one
// exchange per hop: hooks are applied afresh to each hop's URL, so a header a hook added never travels to a
// URL outside its base, and the caller's credential headers (CREDENTIAL_HEADERS) are dropped when a redirect
// leaves the origin. A hook may switch redirects off for the hop it sees (`follow_redirects` of the request
// it is given): the redirect answer is then returned to the caller as it came.
//
// The answer's body is bounded while it arrives (HttpRequest::body_limit, else the default): the transfer ends
// as soon as the body passes the bound, instead of reading it all and checking afterwards.

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http_message.h"

namespace velmora::core {

struct HttpHook {
    std::function<void(HttpRequest&)> before;
    std::function<void(const HttpResponse&)> after;
};

// A call's time bounds (see HttpRequest): the connect and read time-outs, and the whole call's deadline
// (none: DEFAULT_DEADLINE_SECONDS).
struct HttpTimeouts {
    double connect_seconds;
    double read_seconds;
    std::optional<double> deadline_seconds = std::nullopt;

    void apply_to(HttpRequest& request) const;
};

inline constexpr const char* DEFAULT_USER_AGENT = "Velmora";

// The request headers that carry a credential: a redirect that leaves the origin drops every one of them.
inline constexpr std::array<std::string_view, 5> CREDENTIAL_HEADERS = {
    "Authorization", "Proxy-Authorization", "Cookie", "X-Api-Token", "X-Api-Key"};

// A POST of a JSON text written beforehand (key order and number forms as the caller's writer made them), with
// the time bounds given; redirects are not followed.
HttpRequest json_text_post(std::string url, std::string json_text, HttpTimeouts timeouts);

class HttpClient {
public:
    explicit HttpClient(std::string user_agent = DEFAULT_USER_AGENT);

    // Thread-safe: each call runs its own libcurl transfer.
    HttpResponse send(const HttpRequest& request) const;

    HttpResponse get(const std::string& url, HttpTimeouts timeouts, HttpHeaders headers = {}) const;
    HttpResponse post_json(
        const std::string& url, const nlohmann::json& body, HttpTimeouts timeouts, HttpHeaders headers = {}) const;

    // Registers (or replaces) the hook of that base URL.
    void add_hook(std::string base_url, HttpHook hook);
    void remove_hook(const std::string& base_url);

    void set_user_agent(std::string user_agent);
    std::string user_agent() const;

private:
    std::vector<HttpHook> hooks_for(const std::string& url) const;

    mutable std::mutex mutex_;
    std::string user_agent_;
    std::vector<std::pair<std::string, HttpHook>> hooks_;
};

} // namespace velmora::core
