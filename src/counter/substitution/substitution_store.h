#pragma once

// The substitution rules of the pharmacy, held in memory so that every scanned box is looked up without a
// network call. The main server computes the rules per channel ("general", then "generique", the large payload
// of the generic contracts); each channel is pulled once at start, kept in a cache file of its own so that a
// station starting offline still has yesterday's rules, and pulled again during the day only when the version
// heartbeat (every 300 s) reports that its version changed on the server.
//
// The store only renders what the server decides: triggers are kept exactly as served, every field included.
//
// Thread-safety: every read or replacement of the indexes, versions, settings and anti-repeat memory happens
// under one lock, held only for those in-memory steps (never during a request or a file access). An index and
// the settings are replaced whole, so a lookup sees the old rules of a channel or the new ones, never a mixture.

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/clock.h"
#include "core/http.h"

namespace velmora::counter {

inline constexpr const char* SUBSTITUTION_RULES_API_PATH = "/chat/api/substitution-rules/";
inline constexpr const char* SUBSTITUTION_VERSION_API_PATH = "/chat/api/substitution-rules/version/";

// Connect and read time-outs of the calls (seconds).
inline constexpr double SUBSTITUTION_PULL_TIMEOUT_S = 25.0;
// A channel's rules may be a few megabytes: their download states its own bounds, beyond the HTTP client's
// defaults.
inline constexpr double SUBSTITUTION_PULL_DEADLINE_S = 120.0;
inline constexpr std::size_t SUBSTITUTION_PULL_MAX_BYTES = 32u * 1024u * 1024u;
inline constexpr double SUBSTITUTION_HEARTBEAT_TIMEOUT_S = 10.0;

// Code as served -> trigger as served. One trigger can sit under two keys (its CIP13 and the CIP7 inside it).
using SubstitutionIndex = std::unordered_map<std::string, std::shared_ptr<const nlohmann::ordered_json>>;

struct SubstitutionStoreOptions {
    // BASE_API_URL: scheme, host and optional port of the main server. The calls go through `http`, whose
    // main-server hook adds the workstation token; the store sets no header of its own.
    std::string base_url{};
    // NUM_PHARMA as the settings give it, sent with every call.
    std::string num_pharma{};
    // CONFIG_DIR, the folder of the cache files (required); created before a cache file is written.
    std::filesystem::path data_dir{};
    std::shared_ptr<const core::HttpClient> http{};
    // The monotonic side times the anti-repeat window; the machine's clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

class SubstitutionRulesStore {
public:
    static constexpr std::array<std::string_view, 2> CHANNELS = {"general", "generique"};
    static constexpr int POLL_INTERVAL_S = 300;
    static constexpr double DEDUP_TTL_S = 180.0;
    static constexpr double DISPLAY_SECONDS = 15.0;

    // Touches neither disk nor network: every channel empty, every version "", no settings.
    explicit SubstitutionRulesStore(SubstitutionStoreOptions options = {});

    SubstitutionRulesStore(const SubstitutionRulesStore&) = delete;
    SubstitutionRulesStore& operator=(const SubstitutionRulesStore&) = delete;

    // "substitution_rules_cache_<channel>.json" in the data folder.
    std::filesystem::path _cache_path(std::string_view channel) const;

    // The index of a served `triggers` object, walked in its served order: every code under itself and, for a
    // 13-character code beginning "3400", also under its 6th to 12th characters (the CIP7); a later entry
    // overwrites an earlier one under the same key. Null, or an empty object, array or text, gives an empty
    // index. Throws std::invalid_argument for any other value that is not an object.
    static SubstitutionIndex _build_index(const nlohmann::ordered_json& triggers);

    // Loads each channel's cache file; a missing or unreadable file leaves that channel as it was. Never throws.
    void load_cache();

    // Pulls one channel: on success its rules, version and (when served non-empty) the settings are replaced
    // and its cache file is rewritten; "not_modified", a refusal or a failure change nothing. Never throws.
    // A stop requested while the pull is under way cuts its transfer short, a failure like any other: the
    // channel keeps its rules and is pulled again at the next start.
    void sync(std::string_view channel, std::stop_token stop = {});

    // Pulls every channel in order; a stop requested between two pulls skips the rest, one requested during a
    // pull cuts it short.
    void sync_all(std::stop_token stop = {});

    // One version check: pulls, in channel order, each channel whose served version is set and differs from
    // the one held. Never throws. A stop cuts short the request under way and starts no further pull.
    void heartbeat(std::stop_token stop = {});

    // Waits POLL_INTERVAL_S, runs a heartbeat, and again, until a stop is requested (the wait ends at once, and
    // so does the heartbeat under way).
    void poll_loop(std::stop_token stop);

    // ---- lookup (substitution_lookup.cpp) ----

    // The trigger served for the scanned code (trimmed), "general" before "generique", or nothing; also
    // nothing while the window of the trigger's deduplication key runs since the last trigger returned for it.
    std::optional<nlohmann::json> check(const std::string& code);

    // Display time of a trigger in milliseconds: its own `display_seconds`, else the setting, else 15 s,
    // bounded to 5-90 s.
    int display_ms(const nlohmann::json& trig) const;

    // Whether the proposed product's barcode goes to the clipboard: the trigger's own `copy_cip_to_clipboard`,
    // else the setting; false when neither says so.
    bool clipboard_enabled(const nlohmann::json& trig) const;

    // `value` read as seconds and bounded to [lo, hi] (hi first, so a NaN, "nan", "inf" or "1e999" gives hi);
    // `fallback`, unbounded, when it is no number (null, a list, an object, a text that does not hold one).
    static double _as_seconds(const nlohmann::json& value, double fallback, double lo, double hi);

    // Copies for tests and diagnostics.
    std::string version(std::string_view channel) const;
    nlohmann::json settings() const;
    std::size_t key_count(std::string_view channel) const;

private:
    struct Channel {
        std::shared_ptr<const SubstitutionIndex> index;
        std::string version;
        // Rules were installed, from the cache file or a pull: there is a local cache to keep.
        bool installed = false;
    };

    // Installs a channel's new index and version, and the settings when `settings` is set. Takes the lock.
    void install(std::string_view channel, SubstitutionIndex index, std::string version,
                 const nlohmann::ordered_json& settings);
    std::shared_ptr<const nlohmann::json> settings_snapshot() const;
    // Whether the channel holds rules, from its cache file or an earlier pull. Takes the lock.
    bool holds_rules(std::string_view channel) const;
    // A failed pull, with what the channel goes on with: its local cache, or none.
    void log_sync_failure(std::string_view channel, const std::string& failure) const;
    void write_cache(std::string_view channel, const nlohmann::ordered_json& answer) const;

    const SubstitutionStoreOptions options_;
    // Writes the cache files; logs on the program's logger the first write that fell back to the in-place write.
    const core::FileReplacer cache_writer_;

    mutable std::mutex lock_;
    std::map<std::string, Channel, std::less<>> channels_;
    std::shared_ptr<const nlohmann::json> settings_;
    std::unordered_map<std::string, double> last_fired_;
};

} // namespace velmora::counter
