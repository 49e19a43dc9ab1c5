#pragma once

// Pure URL helpers of the HTTP client: query encoding, origin comparison and the "is this URL under that
// base URL" test that decides which hooks apply to a request.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::core {

// Percent-encodes every byte but the RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~); a space becomes %20.
std::string percent_encode(std::string_view text);

// `url` with the encoded pairs appended to its query (after any query it already has, before any fragment).
std::string append_query(std::string_view url, const std::vector<std::pair<std::string, std::string>>& query);

struct UrlParts {
    std::string scheme; // lower case
    std::string host;   // lower case
    int port = 0;       // the scheme's default port when the URL names none
    std::string path;   // "/" at least
};

// Nothing when `url` is not an absolute URL with a scheme and a host.
std::optional<UrlParts> parse_url(std::string_view url);

// Same scheme, host and port.
bool same_origin(std::string_view a, std::string_view b);

// True when `url` has the origin of `base_url` and its path begins with the base path at a segment boundary:
// "https://a.fr/api" covers "https://a.fr/api" and "https://a.fr/api/x", not "https://a.fr/apix" nor
// "https://a.fr.evil.com/api".
bool url_is_under(std::string_view url, std::string_view base_url);

} // namespace velmora::core
