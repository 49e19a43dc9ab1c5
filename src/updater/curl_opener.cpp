#include "updater/curl_opener.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "core/http.h"
#include "core/http_transfer.h"
#include "core/http_url.h"
#include "platform/trust_store.h"

namespace velmora::updater {

namespace {

// The body held back for the reader before the transfer pauses.
constexpr std::size_t HELD_BACK_BYTES = 256 * 1024;
constexpr int POLL_MS = 100;
// How much later than the deadline libcurl's own bound of the whole transfer fires.
constexpr double BACKSTOP_MARGIN_SECONDS = 1.0;
// The bounds of a time given to libcurl in seconds: a millisecond, a day.
constexpr double SHORTEST_SECONDS = 0.001;
constexpr double LONGEST_SECONDS = 86'400.0;

using SteadyClock = std::chrono::steady_clock;

long milliseconds_of(double seconds)
{
    return static_cast<long>(std::ceil(std::clamp(seconds, SHORTEST_SECONDS, LONGEST_SECONDS) * 1000.0));
}

// The opening's whole bound: the caller's when it is a number, else the opener's own.
double deadline_seconds_of(const OpenOptions& options)
{
    const double seconds = options.deadline_seconds.value_or(DEFAULT_OPENING_DEADLINE_SECONDS);
    return std::isfinite(seconds) ? std::clamp(seconds, SHORTEST_SECONDS, LONGEST_SECONDS)
                                  : DEFAULT_OPENING_DEADLINE_SECONDS;
}

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiFree {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool is_loopback(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// The schemes an opening may use: https, and http towards this machine only.
const char* allowed_protocols(const std::string& url)
{
    const auto parts = core::parse_url(url);
    if (!parts) {
        throw UrlError("unknown url type: " + url, false);
    }
    if (parts->scheme == "https") {
        return "https";
    }
    if (parts->scheme == "http" && is_loopback(parts->host)) {
        return "http";
    }
    throw UrlError("url scheme refused (https only): " + parts->scheme, false);
}

// The machine's root store, its failure to be read reported as the opening's.
std::optional<std::string> machine_roots()
{
    try {
        return platform::machine_root_certificates();
    } catch (const std::exception& error) {
        throw UrlError(std::string("the root store could not be read: ") + error.what(), false);
    }
}

class CurlResponse final : public Response {
public:
    CurlResponse() = default;
    CurlResponse(const CurlResponse&) = delete;
    CurlResponse& operator=(const CurlResponse&) = delete;
    ~CurlResponse() override { close(); }

    void start(const OpenRequest& request, const OpenOptions& options)
    {
        deadline_seconds_ = deadline_seconds_of(options);
        deadline_ = SteadyClock::now()
            + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(deadline_seconds_));
        core::ensure_curl_initialised();
        easy_.reset(curl_easy_init());
        multi_.reset(curl_multi_init());
        if (!easy_ || !multi_) {
            throw UrlError("libcurl could not be initialised", false);
        }
        const char* const protocols = allowed_protocols(request.url);
        curl_slist* list = nullptr;
        for (const auto& [name, value] : request.headers.entries()) {
            list = curl_slist_append(list, (name + ": " + value).c_str());
        }
        headers_.reset(list);
        CURL* const easy = easy_.get();
        error_.fill('\0');
        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, protocols);
        set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, 10L);
        set(CURLOPT_USERAGENT, core::DEFAULT_USER_AGENT);
        set(CURLOPT_HTTPHEADER, headers_.get());
        set(CURLOPT_ERRORBUFFER, error_.data());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_WRITEFUNCTION, &CurlResponse::on_body);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_CONNECTTIMEOUT_MS, milliseconds_of(options.timeout.value_or(DEFAULT_CONNECT_SECONDS)));
        // libcurl's own bound of the whole transfer backs the check of the deadline at each step, a little later so
        // that the check, which names the deadline, fires first.
        set(CURLOPT_TIMEOUT_MS, milliseconds_of(deadline_seconds_ + BACKSTOP_MARGIN_SECONDS));
        if (options.timeout) {
            set(CURLOPT_LOW_SPEED_LIMIT, 1L);
            set(CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(*options.timeout))));
        } else {
            set(CURLOPT_LOW_SPEED_LIMIT, LOW_SPEED_BYTES);
            set(CURLOPT_LOW_SPEED_TIME, LOW_SPEED_SECONDS);
        }
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (options.context) {
            if (options.context->mode == core::TlsPolicy::Mode::CaBundle) {
                set(CURLOPT_CAINFO, options.context->ca_bundle_path.c_str());
                set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
            }
        } else if (auto roots = machine_roots()) {
            // Only the store's authorities, copied by libcurl.
            curl_blob blob{roots->data(), roots->size(), CURL_BLOB_COPY};
            set(CURLOPT_CAINFO_BLOB, &blob);
            set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        if (option_error_ != CURLE_OK) {
            throw UrlError(std::string("libcurl refused an option: ") + curl_easy_strerror(option_error_), false);
        }
        if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
            throw UrlError("libcurl could not start the transfer", false);
        }
        attached_ = true;
        while (buffer_.empty() && !done_) {
            step();
        }
        fail_if_failed();
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            throw HttpStatusError(status);
        }
    }

    std::string read(std::size_t max_bytes) override
    {
        if (!attached_) {
            return {};
        }
        while (buffer_.empty() && !done_) {
            if (paused_) {
                paused_ = false;
                curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
                continue;
            }
            step();
        }
        if (buffer_.empty()) {
            fail_if_failed();
            return {};
        }
        const std::size_t taken = std::min(max_bytes, buffer_.size());
        std::string block = buffer_.substr(0, taken);
        buffer_.erase(0, taken);
        return block;
    }

    void close() override
    {
        if (attached_) {
            curl_multi_remove_handle(multi_.get(), easy_.get());
            attached_ = false;
        }
        buffer_.clear();
    }

private:
    template <typename Value>
    void set(CURLoption option, Value value)
    {
        if (option_error_ == CURLE_OK) {
            option_error_ = curl_easy_setopt(easy_.get(), option, value);
        }
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& self = *static_cast<CurlResponse*>(user);
        if (self.buffer_.size() >= HELD_BACK_BYTES) {
            self.paused_ = true;
            return CURL_WRITEFUNC_PAUSE; // delivered again once the transfer is resumed
        }
        self.buffer_.append(data, size * count);
        return size * count;
    }

    void step()
    {
        if (SteadyClock::now() >= deadline_) {
            deadline_passed_ = true;
            done_ = true;
            result_ = CURLE_OPERATION_TIMEDOUT;
            return;
        }
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
            done_ = true;
            result_ = CURLE_FAILED_INIT;
            return;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* const message = curl_multi_info_read(multi_.get(), &left)) {
                if (message->msg == CURLMSG_DONE) {
                    result_ = message->data.result;
                }
            }
            done_ = true;
            return;
        }
        if (!buffer_.empty()) {
            return;
        }
        curl_multi_poll(multi_.get(), nullptr, 0, POLL_MS, nullptr);
    }

    void fail_if_failed() const
    {
        if (!done_ || result_ == CURLE_OK) {
            return;
        }
        if (deadline_passed_ || (result_ == CURLE_OPERATION_TIMEDOUT && SteadyClock::now() >= deadline_)) {
            std::array<char, 32> seconds{};
            std::snprintf(seconds.data(), seconds.size(), "%g", deadline_seconds_);
            throw UrlError(std::string("no complete answer within the opening's deadline of ") + seconds.data()
                    + " s",
                false);
        }
        const std::string detail = error_[0] != '\0' ? std::string(error_.data()) : curl_easy_strerror(result_);
        if (result_ == CURLE_PEER_FAILED_VERIFICATION) {
            throw UrlError("CERTIFICATE_VERIFY_FAILED: " + detail, true);
        }
        throw UrlError(detail, false);
    }

    std::unique_ptr<CURL, EasyFree> easy_;
    std::unique_ptr<CURLM, MultiFree> multi_;
    std::unique_ptr<curl_slist, ListFree> headers_;
    std::array<char, CURL_ERROR_SIZE> error_{};
    CURLcode option_error_ = CURLE_OK;
    std::string buffer_;
    bool attached_ = false;
    bool paused_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    double deadline_seconds_ = DEFAULT_OPENING_DEADLINE_SECONDS;
    SteadyClock::time_point deadline_{};
    bool deadline_passed_ = false;
};

} // namespace

std::unique_ptr<Response> curl_open(const OpenRequest& request, const OpenOptions& options)
{
    auto response = std::make_unique<CurlResponse>();
    response->start(request, options);
    return response;
}

} // namespace velmora::updater
