#include "counter/substitution/substitution_store.h"

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <utility>

#include "core/exception_barrier.h"
#include "core/filesystem_steps.h"
#include "core/json_read.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/substitution/substitution_cache.h"

namespace velmora::counter {

namespace substitution_store {

SubstitutionStoreOptions with_defaults(SubstitutionStoreOptions options)
{
    if (!options.clock) {
        options.clock = std::make_shared<core::SystemClock>();
    }
    while (!options.base_url.empty() && options.base_url.back() == '/') {
        options.base_url.pop_back();
    }
    return options;
}

std::string transport_error_text(const core::HttpResponse& response)
{
    std::string text(core::to_string(response.error));
    if (!response.error_text.empty()) {
        text += ": " + response.error_text;
    }
    return text;
}

// The body of an answer as JSON, whatever its HTTP status: the server explains a refusal in the body.
// Throws std::runtime_error with the reason when there is no answer or the body is not JSON.
nlohmann::ordered_json answer_body(const core::HttpResponse& response)
{
    if (response.error != core::HttpErrorKind::None) {
        throw std::runtime_error(transport_error_text(response));
    }
    core::JsonReadError error;
    nlohmann::ordered_json body = core::parse_ordered_json(response.body, &error);
    if (body.is_discarded()) {
        throw std::runtime_error("HTTP " + std::to_string(response.status) + ", " + core::json_error_text(error));
    }
    return body;
}

std::string text_of(const nlohmann::ordered_json& value)
{
    return core::py_value_text(value);
}

} // namespace substitution_store

SubstitutionRulesStore::SubstitutionRulesStore(SubstitutionStoreOptions options)
    : options_(substitution_store::with_defaults(std::move(options)))
    , cache_writer_(core::system_write_steps(), app_log())
    , settings_(std::make_shared<const nlohmann::json>(nlohmann::json::object()))
{
    for (const std::string_view channel : CHANNELS) {
        channels_.emplace(std::string(channel), Channel{std::make_shared<const SubstitutionIndex>(), std::string(), false});
    }
}

std::filesystem::path SubstitutionRulesStore::_cache_path(std::string_view channel) const
{
    return options_.data_dir / core::path_from_utf8(substitution_cache_file_name(channel));
}

SubstitutionIndex SubstitutionRulesStore::_build_index(const nlohmann::ordered_json& triggers)
{
    SubstitutionIndex index;
    if (!core::truthy(triggers)) {
        return index;
    }
    if (!triggers.is_object()) {
        throw std::invalid_argument("triggers is not a JSON object");
    }
    for (const auto& [code, trigger] : triggers.items()) {
        auto shared = std::make_shared<const nlohmann::ordered_json>(trigger);
        index[code] = shared;
        if (code.size() == 13 && code.starts_with("3400")) {
            index[code.substr(5, 7)] = std::move(shared);
        }
    }
    return index;
}

void SubstitutionRulesStore::install(std::string_view channel, SubstitutionIndex index, std::string version,
                                     const nlohmann::ordered_json& settings)
{
    auto shared_index = std::make_shared<const SubstitutionIndex>(std::move(index));
    // Built outside the lock: only the swap is done under it.
    std::shared_ptr<const nlohmann::json> new_settings;
    if (core::truthy(settings)) {
        new_settings = std::make_shared<const nlohmann::json>(settings);
    }
    const std::lock_guard lock(lock_);
    Channel& held = channels_[std::string(channel)];
    held.index = std::move(shared_index);
    held.version = std::move(version);
    held.installed = true;
    if (new_settings) {
        settings_ = std::move(new_settings);
    }
}

void SubstitutionRulesStore::load_cache()
{
    const auto log = app_log();
    for (const std::string_view channel : CHANNELS) {
        const std::optional<std::string> failure = core::failure_text_of([&] {
            SubstitutionCacheRead read = read_substitution_cache(_cache_path(channel));
            if (read.outcome == SubstitutionCacheRead::Outcome::Missing) {
                log->info("[SUBSTITUTION] Pas de cache {} (premier lancement)", channel);
                return;
            }
            if (read.outcome == SubstitutionCacheRead::Outcome::Unreadable) {
                throw std::runtime_error(read.error);
            }
            SubstitutionIndex index = _build_index(read.content.triggers);
            const std::size_t keys = index.size();
            const std::string version = read.content.version;
            install(channel, std::move(index), std::move(read.content.version), read.content.settings);
            log->info("[SUBSTITUTION] Cache {} chargé: {} clés (version {})", channel, keys,
                      core::capped_for_log(version));
        });
        if (failure) {
            log->warn("[SUBSTITUTION] Cache {} illisible: {}", channel, core::capped_for_log(*failure));
        }
    }
}

void SubstitutionRulesStore::sync(std::string_view channel, std::stop_token stop)
{
    const auto log = app_log();
    nlohmann::ordered_json answer;
    SubstitutionIndex index;
    // Everything up to a usable answer: a failure here keeps the local cache.
    const std::optional<std::string> failure = core::failure_text_of([&] {
        if (!options_.http) {
            throw std::runtime_error("no HTTP client");
        }
        core::HttpRequest request;
        request.url = options_.base_url + SUBSTITUTION_RULES_API_PATH;
        request.query = {{"num_pharma", options_.num_pharma}, {"channel", std::string(channel)},
                         {"version", version(channel)}};
        request.connect_timeout_seconds = SUBSTITUTION_PULL_TIMEOUT_S;
        request.read_timeout_seconds = SUBSTITUTION_PULL_TIMEOUT_S;
        request.deadline_seconds = SUBSTITUTION_PULL_DEADLINE_S;
        request.body_limit = core::BodyLimit{.max_bytes = SUBSTITUTION_PULL_MAX_BYTES};
        request.cancelled = [stop] { return stop.stop_requested(); };
        answer = substitution_store::answer_body(options_.http->send(request));
        if (!answer.is_object()) {
            throw std::runtime_error("the answer is not a JSON object");
        }
    });
    if (failure) {
        log_sync_failure(channel, *failure);
        return;
    }
    const nlohmann::ordered_json& status = core::member_or_null(answer, "status");
    if (status == "not_modified") {
        log->info("[SUBSTITUTION] Canal {} inchangé (version {})", channel, core::capped_for_log(version(channel)));
        return;
    }
    if (status != "success") {
        const nlohmann::ordered_json& message = core::member_or_null(answer, "message");
        log->warn("[SUBSTITUTION] Sync {} refusé: {}", channel,
                  core::capped_for_log(substitution_store::text_of(core::truthy(message) ? message : status)));
        return;
    }
    const std::optional<std::string> unusable = core::failure_text_of([&] {
        index = _build_index(core::member_or_null(answer, "triggers"));
    });
    if (unusable) {
        log_sync_failure(channel, *unusable);
        return;
    }
    const std::size_t keys = index.size();
    const std::string new_version = substitution_version_text(core::member_or_null(answer, "version"));
    install(channel, std::move(index), new_version, core::member_or_null(answer, "settings"));
    const auto enabled = answer.find("enabled");
    log->info("[SUBSTITUTION] Canal {} synchronisé: {} clés, enabled={}, version={}", channel, keys,
              enabled == answer.end() ? std::string("{}") : core::capped_for_log(substitution_store::text_of(*enabled)),
              core::capped_for_log(new_version));
    write_cache(channel, answer);
}

void SubstitutionRulesStore::write_cache(std::string_view channel, const nlohmann::ordered_json& answer) const
{
    const std::optional<std::string> failure = core::failure_text_of([&] {
        core::create_folders(options_.data_dir);
        write_substitution_cache(_cache_path(channel), substitution_cache_text(answer), cache_writer_);
    });
    if (failure) {
        app_log()->warn("[SUBSTITUTION] Écriture cache {} impossible: {}", channel, core::capped_for_log(*failure));
    }
}

void SubstitutionRulesStore::sync_all(std::stop_token stop)
{
    for (const std::string_view channel : CHANNELS) {
        if (stop.stop_requested()) {
            return;
        }
        sync(channel, stop);
    }
}

void SubstitutionRulesStore::heartbeat(std::stop_token stop)
{
    nlohmann::ordered_json versions;
    const std::optional<std::string> failure = core::failure_text_of([&] {
        if (!options_.http) {
            throw std::runtime_error("no HTTP client");
        }
        core::HttpRequest request;
        request.url = options_.base_url + SUBSTITUTION_VERSION_API_PATH;
        request.query = {{"num_pharma", options_.num_pharma}};
        request.connect_timeout_seconds = SUBSTITUTION_HEARTBEAT_TIMEOUT_S;
        request.read_timeout_seconds = SUBSTITUTION_HEARTBEAT_TIMEOUT_S;
        request.cancelled = [stop] { return stop.stop_requested(); };
        const nlohmann::ordered_json body = substitution_store::answer_body(options_.http->send(request));
        if (!core::truthy(body)) {
            return;
        }
        if (!body.is_object()) {
            throw std::runtime_error("the answer is not a JSON object");
        }
        versions = core::member_or_null(body, "versions");
        if (core::truthy(versions) && !versions.is_object()) {
            throw std::runtime_error("versions is not a JSON object");
        }
    });
    if (failure) {
        app_log()->debug("[SUBSTITUTION] Heartbeat échoué: {}", core::capped_for_log(*failure));
        return;
    }
    if (!core::truthy(versions)) {
        return;
    }
    for (const std::string_view channel : CHANNELS) {
        const std::string remote
            = core::py_text_if_truthy(core::member_or_null(versions, std::string(channel).c_str()));
        const std::string held = version(channel);
        if (remote.empty() || remote == held) {
            continue;
        }
        if (stop.stop_requested()) {
            return;
        }
        app_log()->info("[SUBSTITUTION] Canal {} modifié ({} → {}) — pull", channel, core::capped_for_log(held),
                        core::capped_for_log(remote));
        sync(channel, stop);
    }
}

void SubstitutionRulesStore::poll_loop(std::stop_token stop)
{
    std::mutex wait_mutex;
    std::condition_variable_any wake;
    for (;;) {
        {
            std::unique_lock wait_lock(wait_mutex);
            wake.wait_for(wait_lock, stop, std::chrono::seconds(POLL_INTERVAL_S), [] { return false; });
        }
        if (stop.stop_requested()) {
            return;
        }
        heartbeat(stop);
    }
}

bool SubstitutionRulesStore::holds_rules(std::string_view channel) const
{
    const std::lock_guard lock(lock_);
    const auto held = channels_.find(channel);
    return held != channels_.end() && held->second.installed;
}

void SubstitutionRulesStore::log_sync_failure(std::string_view channel, const std::string& failure) const
{
    // Only a channel that holds rules keeps a local cache; on a first start without network there is none.
    app_log()->warn("[SUBSTITUTION] Sync {} impossible ({}) — {}", channel, failure,
                    holds_rules(channel) ? "cache local conservé" : "aucun cache local");
}

std::string SubstitutionRulesStore::version(std::string_view channel) const
{
    const std::lock_guard lock(lock_);
    const auto held = channels_.find(channel);
    return held == channels_.end() ? std::string() : held->second.version;
}

nlohmann::json SubstitutionRulesStore::settings() const
{
    return *settings_snapshot();
}

std::size_t SubstitutionRulesStore::key_count(std::string_view channel) const
{
    const std::lock_guard lock(lock_);
    const auto held = channels_.find(channel);
    return held == channels_.end() || !held->second.index ? 0 : held->second.index->size();
}

std::shared_ptr<const nlohmann::json> SubstitutionRulesStore::settings_snapshot() const
{
    const std::lock_guard lock(lock_);
    return settings_;
}

} // namespace velmora::counter
