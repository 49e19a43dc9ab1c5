#include "infra/auth_hook.h"

#include "core/ascii.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "core/http_url.h"

namespace velmora::infra {

namespace {

bool is_scheme_text(std::string_view text)
{
    if (text.empty() || std::isalpha(static_cast<unsigned char>(text.front())) == 0) {
        return false;
    }
    return std::ranges::all_of(text, [](unsigned char c) { return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.'; });
}

bool is_loopback_host(const std::string& host)
{
    constexpr std::array<std::string_view, 4> LOOPBACK = {"127.0.0.1", "localhost", "::1", "[::1]"};
    return std::ranges::find(LOOPBACK, host) != LOOPBACK.end();
}

// Which threads are between the `before` and the `after` of a call that carries the token. The client runs
// both on the caller's thread around one exchange, so the thread identifies the call.
class CallsWithToken {
public:
    void mark() { with_lock([](auto& threads) { threads.insert(std::this_thread::get_id()); }); }
    void unmark() { with_lock([](auto& threads) { threads.erase(std::this_thread::get_id()); }); }
    bool take()
    {
        bool found = false;
        with_lock([&found](auto& threads) { found = threads.erase(std::this_thread::get_id()) > 0; });
        return found;
    }

private:
    template <class Change>
    void with_lock(Change change)
    {
        const std::lock_guard lock(mutex_);
        change(threads_);
    }

    std::mutex mutex_;
    std::unordered_set<std::thread::id> threads_;
};

void add_token(const ApiOrigin& origin, const AuthHookLink& link, CallsWithToken& calls, core::HttpRequest& request)
{
    // A call whose exchange failed before its `after` ran leaves a mark behind: the next call starts clean.
    calls.unmark();
    if (!is_our_api(origin, request.url) || is_enrolment_url(request.url)) {
        return;
    }
    // Whatever the caller asked: a redirect would take the token header along to wherever it points.
    request.follow_redirects = false;
    if (request.headers.contains(API_TOKEN_HEADER)) {
        return;
    }
    const core::HttpHeaders token_headers = link.auth_headers();
    if (token_headers.empty()) {
        return;
    }
    for (const auto& [name, value] : token_headers.entries()) {
        request.headers.set(name, value);
    }
    calls.mark();
}

void read_status(const AuthHookLink& link, CallsWithToken& calls, const core::HttpResponse& response)
{
    if (!calls.take()) {
        return;
    }
    const auto status = response.headers.get(TOKEN_STATUS_HEADER);
    if (status && !status->empty()) {
        link.handle_token_status(*status);
    }
}

} // namespace

UrlSplit split_url(std::string_view url)
{
    UrlSplit parts;
    std::string_view rest = url;
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos && is_scheme_text(rest.substr(0, colon))) {
        parts.scheme = core::ascii_lower(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        parts.netloc = core::ascii_lower(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    parts.path = std::string(rest.substr(0, rest.find_first_of("?#")));
    return parts;
}

std::optional<ApiOrigin> api_origin_of(std::string_view base_url)
{
    const std::string_view trimmed = core::ascii_trim(base_url);
    const UrlSplit parts = split_url(trimmed);
    if (parts.scheme.empty() || parts.netloc.empty()) {
        return std::nullopt;
    }
    if (parts.scheme != "https") {
        const auto parsed = core::parse_url(trimmed);
        if (parts.scheme != "http" || !parsed || !is_loopback_host(parsed->host)) {
            return std::nullopt;
        }
    }
    return ApiOrigin{.scheme = parts.scheme, .netloc = parts.netloc};
}

bool is_our_api(const ApiOrigin& origin, std::string_view url)
{
    const UrlSplit parts = split_url(url);
    return parts.scheme == origin.scheme && parts.netloc == origin.netloc && parts.path.starts_with(API_PATH_PREFIX);
}

bool is_enrolment_url(std::string_view url)
{
    return split_url(url).path.ends_with(ENROLL_PATH);
}

TokenStatus parse_token_status(std::string_view value)
{
    const std::string status = core::ascii_lower(core::ascii_trim(value));
    if (status == "unknown") {
        return TokenStatus::Unknown;
    }
    if (status == "revoked") {
        return TokenStatus::Revoked;
    }
    if (status == "legacy") {
        return TokenStatus::Legacy;
    }
    return TokenStatus::Ignored;
}

AuthHookLink::AuthHookLink(Callbacks callbacks)
    : callbacks_(std::move(callbacks))
{
}

core::HttpHeaders AuthHookLink::auth_headers() const
{
    const std::shared_lock lock(mutex_);
    return callbacks_.auth_headers ? callbacks_.auth_headers() : core::HttpHeaders{};
}

void AuthHookLink::handle_token_status(const std::string& status) const
{
    const std::shared_lock lock(mutex_);
    if (callbacks_.handle_token_status) {
        callbacks_.handle_token_status(status);
    }
}

void AuthHookLink::disconnect()
{
    const std::unique_lock lock(mutex_);
    callbacks_ = {};
}

core::HttpHook make_auth_hook(ApiOrigin origin, std::shared_ptr<const AuthHookLink> link)
{
    auto calls = std::make_shared<CallsWithToken>();
    auto shared_origin = std::make_shared<const ApiOrigin>(std::move(origin));
    core::HttpHook hook;
    hook.before = [shared_origin, link, calls](core::HttpRequest& request) {
        try {
            add_token(*shared_origin, *link, *calls, request);
        } catch (...) {
            // The request leaves as it stands: without token at worst, which the server accepts.
        }
    };
    hook.after = [link, calls](const core::HttpResponse& response) {
        try {
            read_status(*link, *calls, response);
        } catch (...) {
            // The caller gets its answer whatever happens to the status.
        }
    };
    return hook;
}

std::string hook_base_url(const ApiOrigin& origin)
{
    return origin.scheme + "://" + origin.netloc + "/";
}

} // namespace velmora::infra
