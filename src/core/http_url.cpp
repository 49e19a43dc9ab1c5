/*
 * Encodes text for URLs, adds query pairs to a URL and decides whether two URLs share an origin or
 * one lies under the other. The comparisons rest on parse_url, which lets libcurl split the text,
 * then lowercases scheme and host and fills in the default port. Text that does not parse gives no
 * parts, and the comparisons then answer false, even for two identical malformed URLs.
 */
#include "core/http_url.h"

#include "core/ascii.h"

#include <memory>

#include <curl/curl.h>

namespace velmora::core {

namespace {

bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* handle, CURLUPart part, unsigned int flags = 0)
{
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    // curl_url_get allocates the text, and it must go back through curl_free; the owner does so
    // even if building the string throws.
    const std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(owned.get());
}

} // namespace

std::string percent_encode(std::string_view text)
{
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string encoded;
    // Three characters per byte is the worst case, so the string does not grow again in the loop.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // char may be signed, and a negative value would index outside the digit table. The byte
        // 0xC3 splits into 12 and 3 and becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += HEX_DIGITS[byte >> 4];
            encoded += HEX_DIGITS[byte & 0x0F];
        }
    }
    return encoded;
}

std::string append_query(std::string_view url, const std::vector<std::pair<std::string, std::string>>& query)
{
    if (query.empty()) {
        return std::string(url);
    }
    const auto fragment_at = url.find('#');
    const std::string_view before_fragment = url.substr(0, fragment_at);
    // The fragment is cut off here and put back last, since a query after '#' would belong to the
    // fragment: "/a?x=1#f" with y=2 becomes "/a?x=1&y=2#f".
    const std::string_view fragment = fragment_at == std::string_view::npos ? std::string_view{} : url.substr(fragment_at);

    std::string result(before_fragment);
    if (before_fragment.find('?') == std::string_view::npos) {
        // A '?' was found, so result is not empty and back() is valid. A URL already ending in '?'
        // or '&' needs no further separator.
        result += '?';
    } else if (result.back() != '?' && result.back() != '&') {
        result += '&';
    }
    bool first = true;
    for (const auto& [name, value] : query) {
        if (!first) {
            result += '&';
        }
        first = false;
        result += percent_encode(name);
        result += '=';
        result += percent_encode(value);
    }
    result += fragment;
    return result;
}

std::optional<UrlParts> parse_url(std::string_view url)
{
    const std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    const std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
    auto host = url_part(handle.get(), CURLUPART_HOST);
    const auto port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = url_part(handle.get(), CURLUPART_PATH);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = ascii_lower(std::move(*scheme));
    parts.host = ascii_lower(std::move(*host));
    try {
        parts.port = port ? std::stoi(*port) : 0;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    parts.path = (path && !path->empty()) ? std::move(*path) : std::string("/");
    return parts;
}

bool same_origin(std::string_view a, std::string_view b)
{
    const auto first = parse_url(a);
    const auto second = parse_url(b);
    return first && second && first->scheme == second->scheme && first->host == second->host
        && first->port == second->port;
}

bool url_is_under(std::string_view url, std::string_view base_url)
{
    const auto target = parse_url(url);
    const auto base = parse_url(base_url);
    if (!target || !base || target->scheme != base->scheme || target->host != base->host
        || target->port != base->port) {
        return false;
    }
    std::string_view base_path = base->path;
    // Trailing slashes are dropped so that "/api/" and "/api" mean the same base; a base of "/"
    // becomes empty and covers all paths of that origin.
    while (!base_path.empty() && base_path.back() == '/') {
        base_path.remove_suffix(1);
    }
    const std::string_view path = target->path;
    if (!path.starts_with(base_path)) {
        return false;
    }
    // The prefix must end at a segment border: "/api" covers "/api" and "/api/v1" but not
    // "/apiv2".
    return path.size() == base_path.size() || path[base_path.size()] == '/';
}

} // namespace velmora::core
