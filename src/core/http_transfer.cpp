/*
 * Runs a single HTTP request through libcurl's multi interface and turns the outcome into an
 * HttpExchange. perform_exchange first checks cancellation, deadline and fingerprint, then fills a
 * TransferState, sets the options and drives the transfer in a poll loop. During that loop
 * on_header, on_body and on_progress reach the TransferState through a raw pointer and record in
 * it both the answer and the reason for an abort. Afterwards classify combines libcurl's result
 * code with those reasons, and describe_error picks the text to go with the error kind.
 */
#include "core/http_transfer.h"

#include "core/ascii.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include <curl/curl.h>

#include "core/http_pin.h"

namespace velmora::core {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often the transfer loop wakes up to let the progress callback judge the read time-out.
constexpr int POLL_INTERVAL_MS = 25;

// This deleter and the three below let unique_ptr own libcurl's C handles. unique_ptr does not
// call its deleter for a null pointer, so a failed creation needs no cleanup of its own.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;
using MimeBody = std::unique_ptr<curl_mime, MimeDeleter>;

// Keeps an easy handle attached to a multi handle for the lifetime of the transfer.
class MultiAttachment {
public:
    MultiAttachment(CURLM* multi, CURL* easy)
        : multi_(multi)
        , easy_(easy)
        , code_(curl_multi_add_handle(multi, easy))
    {
    }
    ~MultiAttachment()
    {
        // Only a handle that was really added may be removed again; after a failed add there is
        // nothing to undo.
        if (code_ == CURLM_OK) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;
    CURLMcode code() const { return code_; }

private:
    CURLM* multi_;
    CURL* easy_;
    CURLMcode code_;
};

// What the libcurl callbacks of one transfer write into.
struct TransferState {
    // Borrowed from perform_exchange and used by connected() to ask for the connection times.
    CURL* easy = nullptr;
    bool over_tls = false;
    std::chrono::duration<double> read_timeout{};
    // The default is a point in time that is never reached, so a state whose deadline was not set
    // does not expire.
    SteadyClock::time_point deadline = SteadyClock::time_point::max();
    bool deadline_passed = false;
    SteadyClock::time_point last_activity = SteadyClock::now();
    // The byte counts on_progress saw last; a difference from them counts as activity.
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    bool read_timed_out = false;
    std::function<bool()> cancelled;
    bool was_cancelled = false;
    BodyLimit body_limit;
    bool body_limit_passed = false;
    HttpHeaders headers;
    std::string body;

    void touch() { last_activity = SteadyClock::now(); }

    // The read time-out starts once the connection (and its TLS handshake) is up; before that the connect
    // time-out rules.
    bool connected() const
    {
        // libcurl reports this time in microseconds and leaves it at 0 until the connection is
        // made, so 0 means "not yet" here.
        curl_off_t connect_us = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_us);
        if (connect_us <= 0) {
            return false;
        }
        if (!over_tls) {
            return true;
        }
        curl_off_t handshake_us = 0;
        curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshake_us);
        return handshake_us > 0;
    }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    state.touch();
    // Each append is bounded by the limit, so the body never grows past max_bytes and this
    // subtraction cannot wrap, while adding the sizes could overflow. With a limit of 10 and 7
    // bytes stored, a chunk of 3 still fits exactly; a chunk of 5 exceeds the 3 left, so KeepFirst
    // stores 3 more bytes and the transfer stops.
    if (length > state.body_limit.max_bytes - state.body.size()) {
        if (state.body_limit.past == BodyLimit::Past::KeepFirst) {
            state.body.append(data, state.body_limit.max_bytes - state.body.size());
        }
        // libcurl reports the short return as CURLE_WRITE_ERROR; this flag lets classify()
        // recognise it as the limit and not as some other write failure.
        state.body_limit_passed = true;
        return 0; // anything but `length` ends the transfer
    }
    state.body.append(data, length);
    return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& state = *static_cast<TransferState*>(user);
    state.touch();
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line (after a 100 Continue, say): only the final answer's headers are kept.
        state.headers = HttpHeaders{};
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        state.headers.add(std::string(ascii_trim(line.substr(0, colon))), std::string(ascii_trim(line.substr(colon + 1))));
    }
    return size * count;
}

// Judges the transfer each time libcurl reports progress. Cancellation comes first, then the
// deadline, then the read time-out, and each abort leaves its own flag because libcurl returns the
// same code for all of them.
int on_progress(void* user, curl_off_t /*download_total*/, curl_off_t downloaded, curl_off_t /*upload_total*/,
    curl_off_t uploaded)
{
    auto& state = *static_cast<TransferState*>(user);
    // Calling an empty std::function throws, so the callback is tested for being set before it is
    // called.
    if (state.cancelled && state.cancelled()) {
        state.was_cancelled = true;
        return 1; // aborts the transfer
    }
    if (SteadyClock::now() >= state.deadline) {
        state.deadline_passed = true;
        return 1; // aborts the transfer, however steadily the bytes come
    }
    // Until the connection is up, each call moves last_activity forward, so connecting does not
    // eat into the read time-out. With a read time-out of 5 s and a connection made after 2 s, a
    // server that stays silent is given up at about 7 s.
    if (downloaded != state.downloaded || uploaded != state.uploaded || !state.connected()) {
        state.downloaded = downloaded;
        state.uploaded = uploaded;
        state.touch();
        return 0;
    }
    // on_body and on_header move last_activity too, so this measures the silence since the last
    // byte or header, including the time the server takes to start its answer.
    if (SteadyClock::now() - state.last_activity > state.read_timeout) {
        state.read_timed_out = true;
        return 1; // aborts the transfer
    }
    return 0;
}

bool is_tls_failure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// Maps libcurl's code and the recorded flags to one error kind, and the order of the tests
// matters. Aborts by on_progress share one libcurl code, so the flags have to tell them apart. A
// refused pin reaches us as an ordinary TLS error, so it must be looked for before
// is_tls_failure() or it would be reported as Tls.
HttpErrorKind classify(CURLcode code, const TransferState& state, const PinnedCertificateCheck* pin)
{
    if (code == CURLE_OK) {
        return HttpErrorKind::None;
    }
    if (code == CURLE_WRITE_ERROR && state.body_limit_passed) {
        // With KeepFirst the cut is what the caller asked for, so the shortened body counts as a
        // success; otherwise passing the limit is an error.
        return state.body_limit.past == BodyLimit::Past::KeepFirst ? HttpErrorKind::None : HttpErrorKind::TooLarge;
    }
    if (state.was_cancelled) {
        return HttpErrorKind::Cancelled;
    }
    if (pin != nullptr && pin->refused()) {
        return HttpErrorKind::PinMismatch;
    }
    if (state.read_timed_out || state.deadline_passed || code == CURLE_OPERATION_TIMEDOUT) {
        return HttpErrorKind::Timeout;
    }
    if (is_tls_failure(code)) {
        return HttpErrorKind::Tls;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return HttpErrorKind::Connect;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpErrorKind::Redirect;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // The connection dropped before any answer line: for the caller the server was not reachable.
        return state.headers.entries().empty() ? HttpErrorKind::Connect : HttpErrorKind::Other;
    default:
        return HttpErrorKind::Other;
    }
}

HttpResponse failure(HttpErrorKind kind, std::string text)
{
    HttpResponse response;
    response.error = kind;
    response.error_text = std::move(text);
    return response;
}

// The first libcurl error among the options set, so that a refused option stops the request.
class OptionSetter {
public:
    explicit OptionSetter(CURL* easy)
        : easy_(easy)
    {
    }
    template <typename Value>
    OptionSetter& set(CURLoption option, Value value)
    {
        // After the first error the remaining options are skipped, so first_error() keeps naming
        // the setting that failed.
        if (first_error_ == CURLE_OK) {
            first_error_ = curl_easy_setopt(easy_, option, value);
        }
        return *this;
    }
    // Takes in the result of a libcurl call made outside set(). The argument is evaluated first,
    // so that call runs even after an earlier error and only its code is dropped.
    void also(CURLcode code)
    {
        if (first_error_ == CURLE_OK) {
            first_error_ = code;
        }
    }
    CURLcode first_error() const { return first_error_; }

private:
    CURL* easy_;
    CURLcode first_error_ = CURLE_OK;
};

// The body bytes and their content type, or nothing when the request has no body (multipart aside).
std::optional<RawBody> flat_body(const HttpRequest& request)
{
    // A raw body wins over JSON when the request carries both.
    if (request.raw_body) {
        return request.raw_body;
    }
    if (request.json) {
        return RawBody{.bytes = request.json->dump(), .content_type = "application/json"};
    }
    return std::nullopt;
}

HeaderList header_list(const HttpHeaders& headers, const std::optional<std::string>& body_content_type)
{
    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        // curl_slist_append returns null on failure and leaves the old list intact, so list is
        // only replaced on success; assigning the null would lose the nodes already built.
        if (curl_slist* const grown = curl_slist_append(list, line.c_str())) {
            list = grown;
        }
    };
    for (const auto& [name, value] : headers.entries()) {
        // "Name;" is libcurl's way to send a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // A Content-Type given by the caller wins. For multipart requests no type is passed in,
    // because libcurl writes that header itself with the boundary it chose.
    if (body_content_type && !headers.contains("Content-Type")) {
        append("Content-Type: " + *body_content_type);
    }
    if (!headers.contains("Expect")) {
        // A name followed by a bare colon removes a header libcurl would add by itself, unlike the
        // "Name;" form above, which sends it empty.
        append("Expect:"); // no 100-continue round trip before large bodies
    }
    return HeaderList(list);
}

// Builds the multipart form. A failure is noted in options, which stops the request later, and the
// partly built form is still returned so that its owner frees it.
MimeBody mime_body(CURL* easy, const std::vector<MultipartPart>& parts, OptionSetter& options)
{
    MimeBody mime(curl_mime_init(easy));
    if (!mime) {
        options.also(CURLE_OUT_OF_MEMORY);
        return mime;
    }
    for (const auto& part : parts) {
        curl_mimepart* const field = curl_mime_addpart(mime.get());
        if (field == nullptr) {
            options.also(CURLE_OUT_OF_MEMORY);
            return mime;
        }
        options.also(curl_mime_name(field, part.name.c_str()));
        // libcurl copies the bytes, and the explicit size lets a value contain zero bytes.
        options.also(curl_mime_data(field, part.value.data(), part.value.size()));
        if (part.file_name) {
            options.also(curl_mime_filename(field, part.file_name->c_str()));
        }
        if (!part.content_type.empty()) {
            options.also(curl_mime_type(field, part.content_type.c_str()));
        }
    }
    return mime;
}

// Picks the libcurl options that produce the wanted method. The options that attach a body also
// select POST, so another method with a body, such as PUT, only replaces the method word through
// CURLOPT_CUSTOMREQUEST.
void set_method_and_body(OptionSetter& options, const std::string& method, const std::optional<RawBody>& body,
    curl_mime* mime)
{
    const bool has_body = mime != nullptr || body.has_value();
    if (mime != nullptr) {
        options.set(CURLOPT_MIMEPOST, mime);
    } else if (body) {
        // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies the data at once and
        // would otherwise measure it as a C string: a 3-byte body with a zero in the middle would
        // be cut to 1 byte.
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->bytes.size()));
        options.set(CURLOPT_COPYPOSTFIELDS, body->bytes.c_str());
    }
    if (has_body) {
        if (method != "POST") {
            options.set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method == "GET") {
        options.set(CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // This option also tells libcurl not to expect a body. Changing just the method word to
        // HEAD would leave it waiting for the bytes a Content-Length header announces.
        options.set(CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        // An explicit size of 0 makes a complete POST without content; with no post fields set,
        // libcurl would ask a read callback for the body.
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        options.set(CURLOPT_COPYPOSTFIELDS, "");
    } else {
        options.set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// Applies the certificate rules of the request. In Fingerprint mode the check object is handed out
// through pin, because libcurl keeps a raw pointer to it and the caller must hold it until the
// transfer is over.
void set_tls_policy(OptionSetter& options, CURL* easy, const TlsPolicy& tls,
    std::unique_ptr<PinnedCertificateCheck>& pin)
{
    switch (tls.mode) {
    case TlsPolicy::Mode::PublicAuthorities:
        // The 2 makes libcurl require that the certificate names the host, on top of the authority
        // check.
        options.set(CURLOPT_SSL_VERIFYPEER, 1L).set(CURLOPT_SSL_VERIFYHOST, 2L);
        break;
    case TlsPolicy::Mode::CaBundle:
        // Clearing CURLOPT_CAPATH keeps a default certificate directory from being consulted
        // beside the given bundle.
        options.set(CURLOPT_SSL_VERIFYPEER, 1L)
            .set(CURLOPT_SSL_VERIFYHOST, 2L)
            .set(CURLOPT_CAINFO, tls.ca_bundle_path.c_str())
            .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        break;
    case TlsPolicy::Mode::Fingerprint: {
        auto expected = parse_fingerprint(tls.fingerprint);
        if (!expected) {
            return; // checked by the caller before any handle is made
        }
        pin = std::make_unique<PinnedCertificateCheck>(std::move(*expected));
        options.also(pin->install(easy));
        break;
    }
    }
}

long timeout_ms(double seconds)
{
    constexpr double LONGEST_MS = 24.0 * 3600.0 * 1000.0; // a day: far beyond any sensible wait
    // Rounds up and keeps the result between 1 ms and a day. The lower bound matters because
    // libcurl does not read 0 as "at once": it means no limit for the whole transfer and the
    // built-in default for connecting. So 0 s becomes 1 ms, 1.2345 s becomes 1235 ms, and a
    // deadline at the far end of the clock becomes 86400000 ms, which fits even a 32-bit long.
    return static_cast<long>(std::ceil(std::clamp(seconds * 1000.0, 1.0, LONGEST_MS)));
}

// Copies a text libcurl keeps inside the easy handle. The pointer is not ours to free and dies
// with the handle, hence the copy; a null pointer means libcurl has no such value.
std::optional<std::string> info_text(CURL* easy, CURLINFO info)
{
    char* text = nullptr;
    if (curl_easy_getinfo(easy, info, &text) != CURLE_OK || text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

std::string describe_error(CURLcode code, HttpErrorKind kind, const char* error_buffer, const TransferState& state)
{
    if (kind == HttpErrorKind::TooLarge) {
        return "answer body over " + std::to_string(state.body_limit.max_bytes) + " bytes";
    }
    if (kind == HttpErrorKind::PinMismatch) {
        return "the server certificate does not have the pinned fingerprint";
    }
    if (kind == HttpErrorKind::Cancelled) {
        return "transfer cancelled by its caller";
    }
    // Asked before the read time-out, because both end in the Timeout kind and only this flag
    // separates them.
    if (state.deadline_passed) {
        return "the call's deadline passed before the answer was complete";
    }
    // Only the read time-out is left for this pair of code and kind. A connect time-out carries
    // libcurl's own code and falls through to libcurl's text. std::to_string prints six decimals,
    // so 30 s reads "30.000000 s".
    if (code == CURLE_ABORTED_BY_CALLBACK && kind == HttpErrorKind::Timeout) {
        return "no data received for " + std::to_string(state.read_timeout.count()) + " s";
    }
    // The buffer starts zeroed, so an empty one means libcurl gave no detail and the general text
    // for the code has to do.
    if (error_buffer[0] != '\0') {
        return error_buffer;
    }
    return curl_easy_strerror(code);
}

} // namespace

void ensure_curl_initialised()
{
    // A function-local static runs its initialiser once, even when threads race to it.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    static_cast<void>(initialised);
}

HttpExchange perform_exchange(const HttpRequest& request, const std::string& url, std::string_view user_agent,
    SteadyClock::time_point deadline)
{
    ensure_curl_initialised();
    const auto started = SteadyClock::now();
    // All return paths pass through here, so failures carry the elapsed time and a final URL as
    // well.
    const auto finish = [&started, &url](HttpResponse response) {
        response.elapsed_seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
        if (response.final_url.empty()) {
            response.final_url = url;
        }
        return HttpExchange{.response = std::move(response), .redirect_url = std::nullopt};
    };

    if (request.cancelled && request.cancelled()) {
        return finish(failure(HttpErrorKind::Cancelled, "transfer cancelled by its caller"));
    }
    // Past this check deadline - started is positive, which the CURLOPT_TIMEOUT_MS setting below
    // builds on.
    if (started >= deadline) {
        return finish(failure(HttpErrorKind::Timeout, "the call's deadline passed before this exchange"));
    }
    if (request.tls.mode == TlsPolicy::Mode::Fingerprint && !parse_fingerprint(request.tls.fingerprint)) {
        return finish(failure(HttpErrorKind::Tls, "the pinned certificate fingerprint is not a SHA-256, SHA-1 "
                                                  "or MD5 hex digest"));
    }
    // Everything libcurl points at is declared before the easy handle, so that it outlives it.
    TransferState state;
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string agent(user_agent);
    // Multipart parts win over a raw or JSON body, which is then not looked at.
    const auto body = request.multipart.empty() ? flat_body(request) : std::nullopt;
    std::unique_ptr<PinnedCertificateCheck> pin;
    MimeBody mime;
    HeaderList headers;

    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        return finish(failure(HttpErrorKind::Other, "libcurl could not make a transfer handle"));
    }
    state.easy = easy.get();
    // connected() needs to know whether to wait for the TLS handshake too. The scheme is compared
    // without regard to case, so "HTTPS:" counts.
    state.over_tls = url.size() >= 6 && equals_ignoring_case(std::string_view(url).substr(0, 6), "https:");
    state.read_timeout = std::chrono::duration<double>(request.read_timeout_seconds);
    state.body_limit = request.body_limit.value_or(BodyLimit{.max_bytes = DEFAULT_BODY_MAX_BYTES});
    state.deadline = deadline;
    state.cancelled = request.cancelled;

    // Redirects are not followed here; the target goes back to the caller in redirect_url.
    // CURLOPT_NOSIGNAL keeps libcurl from using signals for time-outs, which would disturb other
    // threads. CURLOPT_NOPROGRESS must be 0, or on_progress is never called and cancellation and
    // the read time-out stop working.
    OptionSetter options(easy.get());
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_UNRESTRICTED_AUTH, 0L)
        .set(CURLOPT_ERRORBUFFER, error_buffer)
        .set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms(request.connect_timeout_seconds))
        // libcurl's own bound of the whole exchange backs the progress callback's check of the deadline.
        .set(CURLOPT_TIMEOUT_MS, timeout_ms(std::chrono::duration<double>(deadline - started).count()))
        .set(CURLOPT_WRITEFUNCTION, on_body)
        .set(CURLOPT_WRITEDATA, static_cast<void*>(&state))
        .set(CURLOPT_HEADERFUNCTION, on_header)
        .set(CURLOPT_HEADERDATA, static_cast<void*>(&state))
        .set(CURLOPT_XFERINFOFUNCTION, on_progress)
        .set(CURLOPT_XFERINFODATA, static_cast<void*>(&state))
        .set(CURLOPT_NOPROGRESS, 0L);
    if (!agent.empty()) {
        options.set(CURLOPT_USERAGENT, agent.c_str());
    }
    if (!request.multipart.empty()) {
        mime = mime_body(easy.get(), request.multipart, options);
    }
    headers = header_list(
        request.headers, body ? std::optional<std::string>(body->content_type) : std::nullopt);
    // libcurl keeps this pointer and does not copy the list, so headers must stay alive and
    // unchanged until the transfer is over.
    options.set(CURLOPT_HTTPHEADER, headers.get());
    set_method_and_body(options, request.method, body, mime.get());
    set_tls_policy(options, easy.get(), request.tls, pin);
    // One check covers all the settings above, the form and the pin included, before anything goes
    // out on the network.
    if (options.first_error() != CURLE_OK) {
        return finish(failure(HttpErrorKind::Other,
            std::string("libcurl refused the request settings: ") + curl_easy_strerror(options.first_error())));
    }

    CURLcode result = CURLE_OK;
    {
        // The inner block detaches the easy handle on every way out of it, early returns included,
        // before either handle is cleaned up.
        const MultiAttachment attachment(multi.get(), easy.get());
        if (attachment.code() != CURLM_OK) {
            return finish(failure(HttpErrorKind::Other, curl_multi_strerror(attachment.code())));
        }
        // Starts at 1 so that the loop is entered; curl_multi_perform then writes the real count,
        // which drops to 0 when the transfer has ended.
        int running = 1;
        CURLMcode loop_code = CURLM_OK;
        while (running > 0 && loop_code == CURLM_OK) {
            loop_code = curl_multi_perform(multi.get(), &running);
            if (loop_code == CURLM_OK && running > 0) {
                // Returns early when a socket is ready, so the interval bounds only the quiet
                // waits and does not slow down a busy transfer.
                loop_code = curl_multi_poll(multi.get(), nullptr, 0, POLL_INTERVAL_MS, nullptr);
            }
        }
        if (loop_code != CURLM_OK) {
            return finish(failure(HttpErrorKind::Other, curl_multi_strerror(loop_code)));
        }
        int left = 0;
        while (const CURLMsg* const message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                // The message belongs to the multi handle and does not survive the detaching
                // below, so the code is copied out here.
                result = message->data.result;
            }
        }
    }

    // libcurl's own bound of the exchange may end it before the progress callback looks at the clock (a busy
    // machine calls it late), and libcurl reads a clock of its own, which may stand a millisecond behind ours.
    // Its time-out is the deadline's whenever the connect time-out cannot have fired.
    if (result == CURLE_OPERATION_TIMEDOUT
        && (SteadyClock::now() >= state.deadline || state.connected()
            || deadline - started <= std::chrono::duration<double>(request.connect_timeout_seconds))) {
        // The kind is Timeout either way; the flag only changes the text. With a connect time-out
        // of 10 s and a deadline 3 s away, the deadline must have fired. With the deadline 30 s
        // away and no connection after 10 s, the flag stays off and libcurl's text is used.
        state.deadline_passed = true;
    }

    HttpResponse response;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    // Has to run before the headers are moved out, since classify() looks at whether any arrived
    // to tell a server that never answered from a broken answer.
    response.error = classify(result, state, pin.get());
    if (response.error != HttpErrorKind::None) {
        response.error_text = describe_error(result, response.error, error_buffer, state);
    }
    response.headers = std::move(state.headers);
    // A body over the limit is withheld, while after other errors the caller gets the part that
    // arrived.
    if (response.error != HttpErrorKind::TooLarge) {
        response.body = std::move(state.body);
    }
    response.final_url = info_text(easy.get(), CURLINFO_EFFECTIVE_URL).value_or(url);

    HttpExchange exchange = finish(std::move(response));
    if (exchange.response.error == HttpErrorKind::None && exchange.response.status >= 300
        && exchange.response.status < 400) {
        // libcurl fills this in because it was told not to follow redirects. A 3xx answer without
        // a Location header, such as a 304, leaves it without a value.
        exchange.redirect_url = info_text(easy.get(), CURLINFO_REDIRECT_URL);
    }
    return exchange;
}

} // namespace velmora::core
