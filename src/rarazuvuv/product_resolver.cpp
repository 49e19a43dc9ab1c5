#include "rarazuvuv/product_resolver.h"

#include "core/ascii.h"
#include "core/text_cap.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/exception_barrier.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/folders.h"
#include "rarazuvuv/product_code.h"
#include "rarazuvuv/product_resolver_text.h"

namespace velmora::rarazuvuv {

namespace product_resolver_detail {

// The decimal text of an all-digit id without its leading zeros ("0" for zeros alone).
std::string canonical_pid(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

// The id as a map key: nothing when it does not fit a signed 64-bit integer (no map can hold it).
std::optional<long long> pid_integer(const std::string& pid)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
    if (error != std::errc() || end != pid.data() + pid.size()) {
        return std::nullopt;
    }
    return value;
}

// `value or {}` on a decoded answer: null, false, 0, "" and [] count as an empty object; any other value that is
// not an object is a failure.
nlohmann::json object_or_empty(const nlohmann::json& value, const char* what)
{
    if (!core::truthy(value)) {
        return nlohmann::json::object();
    }
    if (!value.is_object()) {
        throw std::runtime_error(std::string(what) + ": objet JSON attendu");
    }
    return value;
}

std::shared_ptr<const core::Clock> clock_or_system(std::shared_ptr<const core::Clock> clock)
{
    return clock ? std::move(clock) : std::make_shared<core::SystemClock>();
}

RefreshWait wait_or_event(RefreshWait wait)
{
    if (wait) {
        return wait;
    }
    return [](const core::Event& stop, double seconds) { return stop.wait(seconds); };
}

// An answer that carries a transfer error fails the request: one refused for its body's size as too large.
void throw_on_error(const core::HttpResponse& answer)
{
    if (answer.error == core::HttpErrorKind::TooLarge) {
        throw ResolverAnswerTooLarge(answer.error_text);
    }
    if (answer.error != core::HttpErrorKind::None) {
        throw std::runtime_error(answer.error_text);
    }
}

std::filesystem::path local_path_or_default(const std::optional<std::filesystem::path>& path)
{
    return path && !path->empty() ? *path : default_local_map_path();
}

} // namespace product_resolver_detail

std::filesystem::path default_local_map_path()
{
    return platform::data_dir() / core::path_from_utf8(LOCAL_MAP_FILENAME);
}

ProductResolver::ProductResolver(ProductResolverOptions options)
    : num_pharma_(std::move(options.num_pharma))
    , _api_base_getter(std::move(options.api_base_getter))
    , _api_token(std::move(options.api_token))
    , _http_get(std::move(options.http_get))
    , clock_(product_resolver_detail::clock_or_system(std::move(options.clock)))
    , wait_(product_resolver_detail::wait_or_event(std::move(options.wait)))
    , map_download_max_bytes_(options.map_download_max_bytes)
    , _local_path(product_resolver_detail::local_path_or_default(options.local_db_path))
    , _local(_local_path, clock_)
    , _embedded(std::move(options.embedded_db_path), clock_)
{
}

ProductResolver::~ProductResolver()
{
    stop();
    const std::lock_guard lock(threads_mutex_);
    threads_.clear(); // joins
}

std::optional<std::string> ProductResolver::api_base() const
{
    if (!_api_base_getter) {
        return std::nullopt;
    }
    auto base = _api_base_getter();
    if (!base || base->empty()) {
        return std::nullopt;
    }
    return base;
}

std::optional<std::string> ProductResolver::resolve(std::string_view raw_code)
{
    using namespace product_resolver_detail;
    const std::string raw = core::python_trimmed_utf8(raw_code);
    if (!core::is_ascii_digits(raw)) {
        _bump(ResolverCounter::unresolved, raw);
        return std::nullopt;
    }
    if (raw.size() == 13) {
        _bump(ResolverCounter::ean13_direct);
        return raw;
    }
    const std::string pid = canonical_pid(raw);
    const std::optional<long long> key = pid_integer(pid);
    const std::optional<std::string> arith = cip13_from_pid(pid);

    if (key) {
        if (auto local = _local.lookup(*key); local && !local->empty()) {
            _check_agreements(*key, *local, arith);
            _bump(ResolverCounter::local);
            return local;
        }
    }
    if (arith) {
        if (const auto shipped = key ? _embedded.lookup(*key) : std::nullopt) {
            const std::lock_guard lock(_lock);
            ++_counters[static_cast<std::size_t>(ResolverCounter::embedded_local_checked)];
            if (*shipped != *arith) {
                ++_counters[static_cast<std::size_t>(ResolverCounter::embedded_local_diff)];
            }
        }
        _bump(ResolverCounter::arith);
        return arith;
    }
    if (auto live = _resolve_live(pid); live && !live->empty()) {
        _bump(ResolverCounter::live);
        return live;
    }
    if (key) {
        if (auto shipped = _embedded.lookup(*key); shipped && !shipped->empty()) {
            _bump(ResolverCounter::embedded);
            return shipped;
        }
    }
    if (raw.size() == 7) {
        _bump(ResolverCounter::cip7_direct);
        return raw;
    }
    if (raw.size() == 9 || raw.size() == 10) {
        _bump(ResolverCounter::cip7_tail);
        return raw.substr(raw.size() - 7);
    }
    _bump(ResolverCounter::unresolved, raw);
    return std::nullopt;
}

void ProductResolver::_check_agreements(long long pid, const std::string& local_value,
                                        const std::optional<std::string>& arith)
{
    if (arith) {
        const std::lock_guard lock(_lock);
        ++_counters[static_cast<std::size_t>(ResolverCounter::arith_local_checked)];
        if (local_value != *arith) {
            ++_counters[static_cast<std::size_t>(ResolverCounter::arith_local_mismatch)];
        }
    }
    const auto shipped = _embedded.lookup(pid);
    if (!shipped) {
        return;
    }
    const std::lock_guard lock(_lock);
    ++_counters[static_cast<std::size_t>(ResolverCounter::embedded_local_checked)];
    if (*shipped != local_value) {
        ++_counters[static_cast<std::size_t>(ResolverCounter::embedded_local_diff)];
    }
}

void ProductResolver::_bump(ResolverCounter key, const std::optional<std::string>& unresolved_raw)
{
    const std::lock_guard lock(_lock);
    ++_counters[static_cast<std::size_t>(key)];
    if (key != ResolverCounter::unresolved) {
        ++_counters[static_cast<std::size_t>(ResolverCounter::resolved_total)];
        return;
    }
    if (!unresolved_raw || _unresolved_sample.size() >= UNRESOLVED_SAMPLE_MAX) {
        return;
    }
    std::string entry = first_characters(*unresolved_raw, UNRESOLVED_SAMPLE_CHARS);
    if (std::find(_unresolved_sample.begin(), _unresolved_sample.end(), entry) == _unresolved_sample.end()) {
        _unresolved_sample.push_back(std::move(entry));
    }
}

void ProductResolver::_add(std::initializer_list<ResolverCounter> keys)
{
    const std::lock_guard lock(_lock);
    for (const ResolverCounter key : keys) {
        ++_counters[static_cast<std::size_t>(key)];
    }
}

std::optional<std::string> ProductResolver::_resolve_live(const std::string& pid)
{
    const auto base = api_base();
    if (!base) {
        return std::nullopt;
    }
    const double now = clock_->wall();
    {
        const std::lock_guard lock(_lock);
        const auto blocked = _negative_cache.find(pid);
        if (blocked != _negative_cache.end() && blocked->second > now) {
            return std::nullopt;
        }
    }
    std::optional<std::string> code;
    const auto failure = core::failure_text_of([&] {
        const core::HttpResponse answer = _get(*base, RESOLVE_PATH, LIVE_LOOKUP_TIMEOUT_S, {{"pids", pid}});
        if (answer.status >= 400) {
            return;
        }
        core::JsonReadError error;
        const nlohmann::json body = core::parse_json(answer.body, &error);
        if (body.is_discarded()) {
            throw std::runtime_error("réponse illisible: " + core::json_error_text(error));
        }
        const nlohmann::json resolved = product_resolver_detail::object_or_empty(
            product_resolver_detail::object_or_empty(body, "réponse").value("resolved", nlohmann::json()),
            "resolved");
        const nlohmann::json& value = core::member_or_null(resolved, pid.c_str());
        if (!core::truthy(value)) {
            return;
        }
        const std::string text = core::py_value_text(value);
        if (character_count(text) == 13) {
            code = text;
        }
    });
    if (failure) {
        core::logger("velmora")->debug("[RESOLVER] resolve live pid={} échoué: {}", core::capped_for_log(pid),
                                       core::capped_for_log(*failure));
    }
    if (code) {
        return code;
    }
    const std::lock_guard lock(_lock);
    if (_negative_cache.size() > NEGATIVE_CACHE_MAX_ENTRIES) {
        _negative_cache.clear();
    }
    _negative_cache[pid] = now + NEGATIVE_CACHE_TTL_S;
    return std::nullopt;
}

core::HttpResponse ProductResolver::_get(const std::string& base, const std::string& path, double timeout,
                                         std::vector<std::pair<std::string, std::string>> params, bool telechargement,
                                         std::optional<std::size_t> max_body_bytes) const
{
    core::HttpHeaders headers{{"Authorization", "Bearer " + _api_token}};
    // The resolver's stop cuts short whatever it is asking, the map download first of all.
    const core::Event& stop = _stop;
    auto stopped = [&stop] { return stop.is_set(); };
    const std::optional<double> deadline = telechargement ? std::optional<double>(DOWNLOAD_DEADLINE_S) : std::nullopt;
    if (_http_get) {
        auto answer = _http_get(path, ProductGetOptions{.headers = std::move(headers),
                                                        .timeout = timeout,
                                                        .params = std::move(params),
                                                        .telechargement = telechargement,
                                                        .max_body_bytes = max_body_bytes,
                                                        .cancelled = stopped,
                                                        .deadline_seconds = deadline});
        if (!answer) {
            throw ResolverConnectionError();
        }
        product_resolver_detail::throw_on_error(*answer);
        return std::move(*answer);
    }
    core::HttpRequest request;
    request.url = base + path;
    request.query = std::move(params);
    request.headers = std::move(headers);
    request.connect_timeout_seconds = timeout;
    request.read_timeout_seconds = timeout;
    request.deadline_seconds = deadline;
    request.cancelled = stopped;
    if (max_body_bytes) {
        request.body_limit = core::BodyLimit{.max_bytes = *max_body_bytes, .past = core::BodyLimit::Past::Fail};
    }
    core::HttpResponse answer = plain_http_.send(request);
    product_resolver_detail::throw_on_error(answer);
    return answer;
}

} // namespace velmora::rarazuvuv
