#pragma once

// The values exchanged with HttpClient: headers, the request a caller describes and the response it gets
// back. Failures travel inside the response (an error kind and a text), never as exceptions.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::core {

// An ordered list of header lines with case-insensitive look-up. A name may appear several times: `get`
// gives the last value, `get_all` every value in order.
class HttpHeaders {
public:
    using Entry = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Appends a line, keeping any earlier line of the same name.
    void add(std::string name, std::string value);
    // Replaces every line of that name by one line (appended when there was none).
    void set(std::string name, std::string value);
    void remove(std::string_view name);

    bool contains(std::string_view name) const;
    std::optional<std::string> get(std::string_view name) const;
    std::vector<std::string> get_all(std::string_view name) const;

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// Whether a text may travel as a header value: it holds no CR, LF or NUL, which would end the header line and
// let the rest be read as headers of its own.
bool is_safe_header_value(std::string_view value);

// The name of the first header line that may not be sent: a value that `is_safe_header_value` refuses, or a name
// that is empty or holds a colon, white space or a control character. Nothing when every line may be sent.
std::optional<std::string> unsafe_header_name(const HttpHeaders& headers);

// ASCII case-insensitive equality, as header names and URL schemes and hosts compare.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// How the server's certificate is checked on an https URL.
struct TlsPolicy {
    enum class Mode {
        PublicAuthorities, // the system's store of public authorities, with the host-name check
        CaBundle,          // only the authorities in `ca_bundle_path`, with the host-name check
        Fingerprint,       // the leaf certificate's digest alone; no authority, no host-name check
    };

    Mode mode = Mode::PublicAuthorities;
    std::string ca_bundle_path;
    // Hex digest of the leaf certificate, any case, ':' separators allowed. Its length picks the
    // algorithm: 64 digits SHA-256, 40 SHA-1, 32 MD5.
    std::string fingerprint;

    static TlsPolicy public_authorities();
    static TlsPolicy ca_bundle(std::string path);
    static TlsPolicy pinned(std::string fingerprint);
};

// One part of a multipart/form-data body: a plain field (`value`) or a file (`file_name` set, `value` holding
// its bytes, `content_type` its type).
struct MultipartPart {
    std::string name;
    std::string value;
    std::optional<std::string> file_name;
    std::string content_type;
};

// A body given as exact bytes with its content type.
struct RawBody {
    std::string bytes;
    std::string content_type;
};

// The bound of a request that states none: the whole call, redirects included, ends within this many seconds.
inline constexpr double DEFAULT_DEADLINE_SECONDS = 60.0;
// The body bound of a request that states none (Past::Fail): an answer that may be larger says so.
inline constexpr std::size_t DEFAULT_BODY_MAX_BYTES = std::size_t{1} << 20U;

// A bound on the size of the answer's body, applied while the body arrives: the transfer ends as soon as the
// body passes `max_bytes`, so an endless or oversized answer costs no more than the bound.
struct BodyLimit {
    enum class Past {
        Fail,      // the answer is refused: error TooLarge, empty body
        KeepFirst, // the answer counts as it stands, its body cut to the first `max_bytes` bytes
    };
    std::size_t max_bytes = 0;
    Past past = Past::Fail;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Appended, percent-encoded and in this order, to any query already in `url`.
    std::vector<std::pair<std::string, std::string>> query;
    HttpHeaders headers;

    // At most one of the three bodies is used, in this order of precedence: `multipart` (when not
    // empty), `raw_body`, `json` (sent compactly as application/json).
    std::optional<nlohmann::json> json;
    std::optional<RawBody> raw_body;
    std::vector<MultipartPart> multipart;

    // Both are required: a request with a time-out that is not a positive number is refused unsent.
    // The read time-out is the longest stretch with no byte moving once connected.
    double connect_timeout_seconds = 0.0;
    double read_timeout_seconds = 0.0;
    // The longest the whole call may take, from its start to the answer's last byte, every redirect included:
    // a server that sends a byte now and then keeps the read time-out from firing, not this. Past it the call
    // ends with error Timeout. None: DEFAULT_DEADLINE_SECONDS; a value that is not a positive number is refused.
    std::optional<double> deadline_seconds;

    // Redirects are followed only when asked. A request carrying a token should keep them off.
    bool follow_redirects = false;
    int max_redirects = 5;

    // None: DEFAULT_BODY_MAX_BYTES, Past::Fail. There is no unbounded answer.
    std::optional<BodyLimit> body_limit;

    // Asked on the transfer's thread while it runs (every few tens of milliseconds, and at least once a second):
    // true ends it at once with error Cancelled, whatever the time-outs. Empty: the transfer is never cut short.
    // It is how an owner's stop reaches a request in flight, or a caller's deadline a server that trickles.
    std::function<bool()> cancelled;

    TlsPolicy tls;
};

enum class HttpErrorKind {
    None,
    Connect,     // no connection: refused, unreachable, unknown host
    Timeout,     // connect time-out, read time-out or the request's deadline
    Tls,         // handshake failure or certificate refused by the authority or host-name check
    PinMismatch, // the leaf certificate does not have the pinned fingerprint
    Redirect,    // more redirects than allowed
    TooLarge,    // the body passed the request's BodyLimit, or the default one (Past::Fail)
    Cancelled,   // the request's `cancelled` answered true
    Other,
};

std::string_view to_string(HttpErrorKind kind);
std::ostream& operator<<(std::ostream& out, HttpErrorKind kind);

struct HttpResponse {
    long status = 0; // 0 when no answer came
    HttpErrorKind error = HttpErrorKind::None;
    std::string error_text;
    HttpHeaders headers;
    std::string body;
    std::string final_url;
    double elapsed_seconds = 0.0;

    // No error and a 2xx status.
    bool ok() const;
    // The body parsed as JSON; nothing when it is empty or not JSON.
    std::optional<nlohmann::json> json() const;
};

} // namespace velmora::core
