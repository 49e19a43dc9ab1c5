#pragma once

// The product resolver: turns the product id that RarAzuvuv writes in its scan log into the box's EAN-13 (for a
// medicine, its CIP13) or, failing that, a CIP7, by asking a cascade of sources, most trusted first:
//
//   ean13_direct  an id of thirteen digits is taken as it is (check digit not verified);
//   local         the pharmacy's own map, downloaded from its eligibility server (produits_map_cache.db);
//   arith         a nine-digit id beginning with 1 encodes its CIP13 (product_code.h), with no request;
//   live          one GET "/products/resolve" on the eligibility server, with a one-hour negative cache;
//   embedded      the reference shipped with the program (produits_reduits.db), a snapshot of another
//                 pharmacy's map, so only a safety net;
//   cip7_direct   a seven-digit id is already a CIP7;
//   cip7_tail     a nine- or ten-digit id gives its last seven digits.
//
// Every outcome is counted, and the sources are compared on the ids several of them know (the arithmetic rule
// against the local map, the shipped map against the answer given), so that a pharmacy's resolution is watched
// remotely through `stats_json`, sent with the settings poll. No map is loaded into memory and nothing is opened
// or asked at construction.
//
// The map refresh (product_resolver_refresh.cpp) keeps the local map in step with the server on a named thread
// "product-map-refresh", started by `start_background_refresh`, stopped by `stop` (which also cuts short the
// requests of an attempt under way, so a server that trickles a map cannot hold the program at its exit) and
// joined by the destructor.
//
// Log lines carry the tag "[RESOLVER]" and go to the "velmora" logger. Thread-safe: `resolve` may run on several
// threads at once, beside the statistics and the refresh.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "core/threads.h"
#include "rarazuvuv/product_map.h"

namespace velmora::rarazuvuv {

inline constexpr double NEGATIVE_CACHE_TTL_S = 3600.0;
// The negative cache is emptied when a failed lookup finds it holding more than this many entries.
inline constexpr std::size_t NEGATIVE_CACHE_MAX_ENTRIES = 5000;
inline constexpr std::size_t UNRESOLVED_SAMPLE_MAX = 20;
// Characters of an id kept in the sample.
inline constexpr std::size_t UNRESOLVED_SAMPLE_CHARS = 16;
inline constexpr double LIVE_LOOKUP_TIMEOUT_S = 4.0;
inline constexpr std::size_t STATS_JSON_MAX_LEN = 3000;
// Sample entries kept when the statistics text is too long.
inline constexpr std::size_t STATS_JSON_SHORT_SAMPLE = 3;

inline constexpr const char* RESOLVE_PATH = "/products/resolve";
inline constexpr const char* MAP_META_PATH = "/products/map/meta";
inline constexpr const char* MAP_DB_PATH = "/products/map.db";
inline constexpr const char* SERVER_UNREACHABLE_MESSAGE = "serveur d'éligibilités injoignable";

// The counters, in the order of COUNTER_KEYS (the names and order of the statistics).
enum class ResolverCounter : std::size_t {
    resolved_total,
    local,
    arith,
    live,
    embedded,
    ean13_direct,
    cip7_direct,
    cip7_tail,
    unresolved,
    arith_local_checked,
    arith_local_mismatch,
    embedded_local_checked,
    embedded_local_diff,
    fetch_errors,
    map_rejected_wrong_pharma,
    map_rejected_invalid,
};

inline constexpr std::array<std::string_view, 16> COUNTER_KEYS = {
    "resolved_total",
    "local",
    "arith",
    "live",
    "embedded",
    "ean13_direct",
    "cip7_direct",
    "cip7_tail",
    "unresolved",
    "arith_local_checked",
    "arith_local_mismatch",
    "embedded_local_checked",
    "embedded_local_diff",
    "fetch_errors",
    "map_rejected_wrong_pharma",
    "map_rejected_invalid",
};

// The whole bound of a large download (the map file, up to hundreds of megabytes on a slow line).
inline constexpr double DOWNLOAD_DEADLINE_S = 1800.0;

// One GET on the eligibility server, as the resolver asks it of the host.
struct ProductGetOptions {
    core::HttpHeaders headers{};
    // Seconds, for connecting and for reading.
    double timeout = LIVE_LOOKUP_TIMEOUT_S;
    std::vector<std::pair<std::string, std::string>> params{};
    // A large download (the map file): a secure attempt reads for the whole `timeout`.
    bool telechargement = false;
    // The answer's body may not pass this many bytes: beyond it the answer comes back with error TooLarge (the
    // server was reached; no other channel is tried).
    std::optional<std::size_t> max_body_bytes{};
    // Asked while the transfer runs; true ends it at once. The map download gives the resolver's stop here.
    std::function<bool()> cancelled{};
    // The whole call's bound (seconds); none: the HTTP client's default. A download states DOWNLOAD_DEADLINE_S.
    std::optional<double> deadline_seconds{};
};

// The host's GET on the current eligibility server: `path` without the server's address. The answer whatever
// its status, or nothing when the server cannot be reached. The function chooses the server and the channel.
using ProductHttpGet =
    std::function<std::optional<core::HttpResponse>(const std::string& path, const ProductGetOptions& options)>;
// The plain-HTTP base address of the eligibility server ("http://host:port"), nothing while none is known.
using ApiBaseGetter = std::function<std::optional<std::string>()>;
// Waits on the stop event for that many seconds; true when the event is set (before or during the wait).
using RefreshWait = std::function<bool(const core::Event& stop, double seconds)>;

struct ProductResolverOptions {
    std::string num_pharma{};
    // The shipped map; nothing: the resolver has no shipped map.
    std::optional<std::filesystem::path> embedded_db_path{};
    // Nothing or empty: LOCAL_MAP_FILENAME in the data folder.
    std::optional<std::filesystem::path> local_db_path{};
    // Empty: no server is ever known.
    ApiBaseGetter api_base_getter{};
    std::string api_token{};
    // Empty: a plain HTTP GET of the base address followed by the path.
    ProductHttpGet http_get{};
    // Time of the negative cache (wall), of `fetched_at` and of the map's age (local); null: the system clock.
    std::shared_ptr<const core::Clock> clock{};
    // The refresh thread's waits; empty: a wait on the stop event.
    RefreshWait wait{};
    // The largest map file downloaded.
    std::size_t map_download_max_bytes = 256u * 1024u * 1024u;
};

// The default place of the local map: LOCAL_MAP_FILENAME in the data folder.
std::filesystem::path default_local_map_path();

class ProductResolver {
public:
    explicit ProductResolver(ProductResolverOptions options);
    // Stops the refresh and joins its threads (an attempt under way ends at once, its transfer cut short).
    ~ProductResolver();

    ProductResolver(const ProductResolver&) = delete;
    ProductResolver& operator=(const ProductResolver&) = delete;

    // The code of a product id as written in the scan log (blanks around it ignored), or nothing. Every call is
    // counted. May block for the live lookup's time-outs.
    std::optional<std::string> resolve(std::string_view raw_code);

    // A snapshot of the counters and of both maps' state, members in their fixed order; no patient data.
    nlohmann::ordered_json stats_payload();
    // The snapshot as compact ASCII JSON; over `max_len` characters, a second snapshot with 3 sample entries is
    // written and cut to `max_len` characters (the text need not stay JSON then). "{}" on any failure.
    std::string stats_json(std::size_t max_len = STATS_JSON_MAX_LEN);

    // One attempt of the map refresh; true when the local map is usable after it.
    bool refresh_local_map();
    // Seconds to the next attempt after one whose result was `ok`.
    int next_refresh_interval(bool ok);
    // Starts one more refresh thread "product-map-refresh".
    void start_background_refresh();
    // Asks every refresh thread to end: a waiting thread ends at once, and so does the transfer of an attempt
    // under way (the attempt then ends and leaves the map in service as it was, neither counted among the
    // fetch errors nor recorded as the last one).
    void stop();

    const std::string& num_pharma() const { return num_pharma_; }

private:
    std::optional<std::string> _resolve_live(const std::string& pid);
    void _check_agreements(long long pid, const std::string& local_value, const std::optional<std::string>& arith);
    void _bump(ResolverCounter key, const std::optional<std::string>& unresolved_raw = std::nullopt);
    void _add(std::initializer_list<ResolverCounter> keys);
    // One GET with the bearer token; throws ResolverConnectionError when the server cannot be reached,
    // ResolverAnswerTooLarge when the answer's body passed `max_body_bytes`, and lets any other failure of the
    // request through.
    core::HttpResponse _get(const std::string& base, const std::string& path, double timeout,
                            std::vector<std::pair<std::string, std::string>> params = {},
                            bool telechargement = false,
                            std::optional<std::size_t> max_body_bytes = std::nullopt) const;
    std::optional<std::string> api_base() const;
    // The steps of an attempt after the server's address is known; throws on a failure of the attempt.
    bool refresh_from(const std::string& base);
    void record_refresh(bool success, std::string error);
    void refresh_loop();

    const std::string num_pharma_;
    const ApiBaseGetter _api_base_getter;
    const std::string _api_token;
    const ProductHttpGet _http_get;
    const std::shared_ptr<const core::Clock> clock_;
    const RefreshWait wait_;
    const std::size_t map_download_max_bytes_;
    const core::HttpClient plain_http_;
    const std::filesystem::path _local_path;
    SqliteMap _local;
    SqliteMap _embedded;

    // Guards the counters, the sample, the negative cache and the three fields the refresh writes.
    std::mutex _lock;
    std::array<long long, COUNTER_KEYS.size()> _counters{};
    std::vector<std::string> _unresolved_sample;
    std::map<std::string, double> _negative_cache;
    // Wall time (seconds since the epoch) of the last attempt that ended with the server's map in place.
    std::optional<double> _fetched_at;
    std::string _last_fetch_error;
    bool _server_joint = false;

    core::Event _stop;
    std::mutex threads_mutex_;
    std::vector<std::jthread> threads_;
};

// The failure of `_get` when the GET function gives no answer.
class ResolverConnectionError : public std::runtime_error {
public:
    ResolverConnectionError() : std::runtime_error(SERVER_UNREACHABLE_MESSAGE) {}
};

// The failure of `_get` when the server's answer was refused for a body over the caller's bound.
class ResolverAnswerTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora::rarazuvuv
