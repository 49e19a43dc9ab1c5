#include "core/http.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/exception_barrier.h"
#include "core/http_transfer.h"
#include "core/http_url.h"
#include "core/log.h"
#include "core/text_cap.h"

namespace velmora::core {

namespace {

HttpResponse refused(std::string text)
{
    HttpResponse response;
    response.error = HttpErrorKind::Other;
    response.error_text = std::move(text);
    return response;
}

bool is_positive_duration(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0;
}

// A deadline beyond this is held to it: far beyond any sensible wait, and within what the clock can add.
constexpr double LONGEST_DEADLINE_SECONDS = 24.0 * 3600.0;

// What a request's failure says of an exception that is not a standard one.
constexpr std::string_view UNKNOWN_EXCEPTION = "unknown exception";

// The scheme, host and port of a URL, the most that goes into a log line (a path or query may name a patient).
std::string origin_for_log(const std::string& url)
{
    const auto parts = parse_url(url);
    return parts ? parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port) : "(invalid URL)";
}

// The request of the next hop after a redirect from `from` to `to` with `status`, as browsers and libcurl do:
// 303 turns anything but HEAD into a GET, and so do 301 and 302 for a POST; credentials stay with the origin.
void prepare_redirect(HttpRequest& hop, long status, const std::string& from, const std::string& to)
{
    if (!same_origin(from, to)) {
        for (const std::string_view name : CREDENTIAL_HEADERS) {
            hop.headers.remove(name);
        }
    }
    const bool becomes_get = (status == 303 && hop.method != "HEAD")
        || ((status == 301 || status == 302) && hop.method == "POST");
    if (becomes_get) {
        hop.method = "GET";
        hop.json.reset();
        hop.raw_body.reset();
        hop.multipart.clear();
        hop.headers.remove("Content-Type");
    }
    hop.url = to;
}

} // namespace

HttpClient::HttpClient(std::string user_agent)
    : user_agent_(std::move(user_agent))
{
}

void HttpClient::add_hook(std::string base_url, HttpHook hook)
{
    const std::lock_guard lock(mutex_);
    for (auto& [base, existing] : hooks_) {
        if (base == base_url) {
            existing = std::move(hook);
            return;
        }
    }
    hooks_.emplace_back(std::move(base_url), std::move(hook));
}

void HttpClient::remove_hook(const std::string& base_url)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(hooks_, [&base_url](const auto& entry) { return entry.first == base_url; });
}

void HttpClient::set_user_agent(std::string user_agent)
{
    const std::lock_guard lock(mutex_);
    user_agent_ = std::move(user_agent);
}

std::string HttpClient::user_agent() const
{
    const std::lock_guard lock(mutex_);
    return user_agent_;
}

std::vector<HttpHook> HttpClient::hooks_for(const std::string& url) const
{
    const std::lock_guard lock(mutex_);
    std::vector<HttpHook> matching;
    for (const auto& [base, hook] : hooks_) {
        if (url_is_under(url, base)) {
            matching.push_back(hook);
        }
    }
    return matching;
}

void HttpTimeouts::apply_to(HttpRequest& request) const
{
    request.connect_timeout_seconds = connect_seconds;
    request.read_timeout_seconds = read_seconds;
    request.deadline_seconds = deadline_seconds;
}

HttpRequest json_text_post(std::string url, std::string json_text, HttpTimeouts timeouts)
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.raw_body = RawBody{.bytes = std::move(json_text), .content_type = "application/json"};
    timeouts.apply_to(request);
    return request;
}

HttpResponse HttpClient::get(const std::string& url, HttpTimeouts timeouts, HttpHeaders headers) const
{
    HttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    timeouts.apply_to(request);
    return send(request);
}

HttpResponse HttpClient::post_json(
    const std::string& url, const nlohmann::json& body, HttpTimeouts timeouts, HttpHeaders headers) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    request.json = body;
    timeouts.apply_to(request);
    return send(request);
}

HttpResponse HttpClient::send(const HttpRequest& request) const
{
    const auto started = std::chrono::steady_clock::now();
    const auto log = logger("http");
    if (!is_positive_duration(request.connect_timeout_seconds) || !is_positive_duration(request.read_timeout_seconds)) {
        return refused("a request needs a positive connect time-out and read time-out");
    }
    const double deadline_seconds = request.deadline_seconds.value_or(DEFAULT_DEADLINE_SECONDS);
    if (!is_positive_duration(deadline_seconds)) {
        return refused("a request's deadline must be a positive number of seconds");
    }
    const auto deadline = started
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::min(deadline_seconds, LONGEST_DEADLINE_SECONDS)));
    try {
        const std::string agent = user_agent();
        HttpRequest hop = request;
        hop.url = append_query(request.url, request.query);
        hop.query.clear();
        int redirects = 0;
        HttpResponse response;
        while (true) {
            if (!parse_url(hop.url)) {
                response = refused("not an absolute URL");
                break;
            }
            const auto hooks = hooks_for(hop.url);
            HttpRequest sent = hop;
            for (const auto& hook : hooks) {
                if (hook.before) {
                    hook.before(sent);
                }
            }
            if (const auto unsafe = unsafe_header_name(sent.headers)) {
                // A line break in a value would let its rest travel as headers of its own: nothing is sent. The
                // name alone is told, and only its first bytes.
                response = refused("header \"" + capped_for_log(*unsafe, 64) + "\" holds a line break, a NUL "
                                   "or a character a header name may not hold");
                break;
            }
            const std::string url = append_query(sent.url, sent.query);
            HttpExchange exchange = perform_exchange(sent, url, agent, deadline);
            for (const auto& hook : hooks) {
                if (hook.after) {
                    try {
                        hook.after(exchange.response);
                    } catch (...) {
                        log->warn("an answer hook failed for {}: {}", origin_for_log(url),
                            capped_for_log(exception_text(std::current_exception(), UNKNOWN_EXCEPTION)));
                    }
                }
            }
            response = std::move(exchange.response);
            if (!sent.follow_redirects || !exchange.redirect_url) {
                break;
            }
            if (redirects >= request.max_redirects) {
                response.error = HttpErrorKind::Redirect;
                response.error_text = "more than " + std::to_string(request.max_redirects) + " redirects";
                break;
            }
            ++redirects;
            prepare_redirect(hop, response.status, url, *exchange.redirect_url);
        }
        response.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (response.error == HttpErrorKind::Timeout && std::chrono::steady_clock::now() >= deadline) {
            response.error_text = "no complete answer within the call's deadline of "
                + fmt::format("{:g}", deadline_seconds) + " s";
        }
        // libcurl's texts may quote what the server sent (a status line, a certificate's names): every caller
        // logs this text as it is, so it leaves here on one line, cut.
        response.error_text = capped_for_log(response.error_text);
        if (response.error != HttpErrorKind::None) {
            log->debug("{} {} failed ({}): {}", request.method, origin_for_log(request.url), to_string(response.error),
                response.error_text);
        }
        return response;
    } catch (...) {
        // A hook or the JSON writer (invalid UTF-8) threw: the request is not sent.
        return refused(capped_for_log("the request could not be prepared: "
                                      + exception_text(std::current_exception(), UNKNOWN_EXCEPTION)));
    }
}

} // namespace velmora::core
