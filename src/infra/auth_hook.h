#pragma once

// The main-server authentication hook of the HTTP client: it adds the workstation token (header X-Api-Token)
// to every call of the main server's API and hands the token status of the answers (X-Api-Token-Status) back
// to the token holder.
//
// Which calls get the token: the same scheme AND the same network location (host and port as written,
// compared as lower-case texts, so a port written out in one and not in the other makes them differ) as the
// base URL, and a path beginning "/chat/api/"; the enrolment path never gets it. The token only goes over
// https, or over plain http to a loopback host (127.0.0.1, ::1, localhost) for local tests.
//
// Redirects: no main-server API call follows them, whatever the caller asked, with or without a token (a
// redirect would take the header along to wherever it points); the redirect answer reaches the caller as it
// came. The enrolment call keeps its own setting: it carries no token.
//
// A header X-Api-Token that the caller set itself (any letter case) stays as it is; nothing is added and the
// answer's status is not read. An Authorization header of the caller stays beside the token.
//
// The hook never obtains a token: it asks the holder for the one already in memory. Any failure while
// preparing the request or reading the status is swallowed: the request leaves as it stands.

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/http.h"

namespace velmora::infra {

inline constexpr const char* API_TOKEN_HEADER = "X-Api-Token";
inline constexpr const char* TOKEN_STATUS_HEADER = "X-Api-Token-Status";
inline constexpr std::string_view API_PATH_PREFIX = "/chat/api/";
inline constexpr std::string_view ENROLL_PATH = "/chat/api/enroll-device/";

// A URL split as written (no decoding, no default port): scheme and network location in lower case, the path
// as it stands (query and fragment removed). Parts the URL lacks are empty.
struct UrlSplit {
    std::string scheme;
    std::string netloc;
    std::string path;
};
UrlSplit split_url(std::string_view url);

// The scheme and network location (lower case) that receive the token.
struct ApiOrigin {
    std::string scheme;
    std::string netloc;

    bool operator==(const ApiOrigin&) const = default;
};

// The origin of the base URL (white space around it ignored, its path playing no part), or nothing when it
// has no scheme or no network location, or when it is neither https nor http to a loopback host.
std::optional<ApiOrigin> api_origin_of(std::string_view base_url);

// True for a URL of the main server's API: same scheme, same network location, path beginning "/chat/api/".
bool is_our_api(const ApiOrigin& origin, std::string_view url);

// True for the enrolment call, which never carries the token.
bool is_enrolment_url(std::string_view url);

// The value of X-Api-Token-Status as the token holder reacts to it (trimmed, lower case).
enum class TokenStatus { Ignored, Unknown, Revoked, Legacy };
TokenStatus parse_token_status(std::string_view value);

// The hook's way back to the token holder. The holder cuts it when it goes away, so that a request in flight
// on another thread finishes without token instead of reaching an object that no longer exists.
class AuthHookLink {
public:
    struct Callbacks {
        // The header set holding X-Api-Token with the token in memory, or an empty set. Never enrols.
        std::function<core::HttpHeaders()> auth_headers;
        // Reacts to a non-empty X-Api-Token-Status; returns at once.
        std::function<void(const std::string&)> handle_token_status;
    };

    explicit AuthHookLink(Callbacks callbacks);

    core::HttpHeaders auth_headers() const;
    void handle_token_status(const std::string& status) const;
    // After this, auth_headers() gives the empty set and statuses are ignored. Waits for calls in progress.
    void disconnect();

private:
    mutable std::shared_mutex mutex_;
    Callbacks callbacks_;
};

// The hook for the main server at `origin`: `before` adds the token to the API calls, `after` reads the
// status of the answers to calls that carried it.
core::HttpHook make_auth_hook(ApiOrigin origin, std::shared_ptr<const AuthHookLink> link);

// The base URL under which the hook is registered in the HTTP client: every path of that origin.
std::string hook_base_url(const ApiOrigin& origin);

} // namespace velmora::infra
