/*
 * Finds the API key of the health-data server, posts JSON records with it and sorts each answer
 * into accepted, refused or failed. The key comes from a local file, or else from the main server
 * by enrolment, and is written back encrypted for this machine. The first caller that needs it
 * does this work, and the result, even an empty one, is kept for the life of the client under
 * key_mutex_. A failed post can be put in a queue, which drain_queue later sends again through the
 * same posting path. Errors derived from std::exception end as log lines and empty or Failed
 * results, not as exceptions to the caller.
 */
#include "counter/hds/hds_client.h"

#include <stdexcept>
#include <utility>

#include <QByteArray>
#include <QString>

#include "core/ascii.h"
#include "core/files.h"
#include "core/http_url.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/utf8_path.h"
#include "counter/hds/hds_log.h"
#include "platform/folders.h"
#include "platform/machine_protect.h"

namespace velmora::counter {

namespace {

namespace fs = std::filesystem;

// Marks a key file whose remaining text is base64 of a protected blob; lookup_key takes text
// without it as a plain key.
constexpr std::string_view PROTECTED_PREFIX = "dpapi:";

core::HttpRequest json_post(const std::string& url, const nlohmann::ordered_json& body, core::HttpTimeouts timeouts)
{
    return core::json_text_post(url, core::dump_json(body), timeouts);
}

// Falls back on the name of the error kind when the transport left no text of its own.
std::string error_text_of(const core::HttpResponse& response)
{
    return response.error_text.empty() ? std::string(core::to_string(response.error)) : response.error_text;
}

// Decoding replaces each invalid sequence by U+FFFD, so the bytes come back changed: a lone 0xFF
// returns as EF BF BD and the comparison fails.
bool valid_utf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

HdsRunner detached_hds_runner()
{
    return [](HdsTask task) { core::run_detached("hds", std::move(task)); };
}

// The task has finished when the runner returns, on the caller's own thread. A std::exception from
// it is logged here, so the caller goes on as it would with the detached runner.
HdsRunner inline_hds_runner()
{
    return [](HdsTask task) {
        try {
            task();
        } catch (const std::exception& error) {
            hds_log()->warn("[HDS] tâche interrompue : {}", core::capped_for_log(error.what()));
        }
    };
}

// Refused means that sending the same record again would not help, so post_outcome does not queue
// it. Only 200 is a success; no answer, or any status outside 200, 400, 401 and 403, such as 429
// or 503, counts as Failed and may be replayed.
HdsPostOutcome classify_hds_answer(const core::HttpResponse& response)
{
    if (response.status == 0) {
        return HdsPostOutcome::Failed;
    }
    if (response.status == 200) {
        return HdsPostOutcome::Accepted;
    }
    if (response.status == 400 || response.status == 401 || response.status == 403) {
        return HdsPostOutcome::Refused;
    }
    return HdsPostOutcome::Failed;
}

// Gives "HTTP 503" for an answered request and the transport's error text for an unanswered one;
// the server's body is never part of it.
std::string hds_failure_motif(const core::HttpResponse& response)
{
    return response.status != 0 ? "HTTP " + std::to_string(response.status) : error_text_of(response);
}

fs::path default_hds_key_file()
{
    if (auto mapped = platform::map_windows_path(HDS_API_KEY_WINDOWS_PATH)) {
        return *mapped;
    }
    return platform::data_dir() / "config" / "hds_api_key.txt";
}

// The client has to be owned by a shared_ptr, because start_drain and key_provider call
// shared_from_this, which throws without such an owner.
std::shared_ptr<HdsClient> HdsClient::create(std::shared_ptr<const core::HttpClient> http, HdsClientOptions options)
{
    return std::shared_ptr<HdsClient>(new HdsClient(std::move(http), std::move(options)));
}

HdsClient::HdsClient(std::shared_ptr<const core::HttpClient> http, HdsClientOptions options)
    : http_(std::move(http))
    , options_([&options] {
        // Defaults are filled in before options_ is initialised, so later code calls
        // bind_protection and runner without testing them. The queue and the station source may
        // stay empty and are tested where they are used.
        if (options.key_file.empty()) {
            options.key_file = default_hds_key_file();
        }
        // Binding is put off until a key is protected or unprotected; building the client does not
        // touch the machine key folder.
        if (!options.bind_protection) {
            options.bind_protection = [] {
                return platform::bind_machine_protection(platform::default_machine_key_folder());
            };
        }
        if (!options.runner) {
            options.runner = detached_hds_runner();
        }
        return std::move(options);
    }())
{
}

// Does not wait for a lookup running on another thread and gives an empty text meanwhile. The very
// first caller does the lookup itself, though, file and network included.
std::string HdsClient::api_key()
{
    return cached_key(false);
}

// Waits for a lookup already under way on another thread, for callers that cannot do anything
// useful with a provisional empty key.
std::string HdsClient::api_key_after_lookup()
{
    return cached_key(true);
}

// The state goes from NotLooked to Looking to Done and never back. One thread makes the first move
// and does the lookup; the others read the cache or wait for Done.
std::string HdsClient::cached_key(bool wait_for_lookup)
{
    {
        std::unique_lock lock(key_mutex_);
        if (wait_for_lookup) {
            key_done_.wait(lock, [this] { return key_state_ != KeyState::Looking; });
        }
        if (key_state_ != KeyState::NotLooked) {
            return key_cache_; // empty while the lookup is under way
        }
        // The lookup is claimed under the lock and then done without it, so other threads can
        // still read the state during the file and network work.
        key_state_ = KeyState::Looking;
    }
    std::string found;
    // Nothing may escape from here: the state would stay at Looking and the threads waiting on
    // key_done_ would never wake.
    try {
        found = lookup_key();
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] clé API indisponible : {}", core::capped_for_log(error.what()));
    } catch (...) {
        hds_log()->warn("[HDS] clé API indisponible : erreur inconnue");
    }
    {
        // An empty result is published as Done too, so a failed lookup is not tried again by this
        // client.
        const std::lock_guard lock(key_mutex_);
        key_cache_ = found;
        key_state_ = KeyState::Done;
    }
    key_done_.notify_all();
    return found;
}

// A protected text is decrypted and returned as is, whereas a plain key, deposited or fetched, is
// checked and then stored encrypted. A protected text that cannot be read gives an empty key,
// without turning to the server.
std::string HdsClient::lookup_key() const
{
    // An absent file and one holding only blanks both end as an empty text, which leads to the
    // enrolment.
    std::string value(core::ascii_trim(core::read_text_file(options_.key_file).value_or(std::string())));
    if (value.empty()) {
        value = fetch_key();
    }
    if (value.empty()) {
        return {};
    }
    if (value.starts_with(PROTECTED_PREFIX)) {
        return unprotect_key(value).value_or(std::string());
    }
    if (!core::is_safe_header_value(value)) {
        // Only a hand-deposited file can bring it here (a fetched key is checked on arrival).
        hds_log()->warn("[HDS] Clé API refusée (saut de ligne ou NUL) — re-déposer la clé API");
        return {};
    }
    // A failed store does not matter to the result: store_protected logs it and the plain key
    // still serves.
    store_protected(value);
    return value;
}

// Undoes store_protected step by step: prefix off, base64 decoded, blob unprotected, then the
// clear text checked before it can become a header value.
std::optional<std::string> HdsClient::unprotect_key(const std::string& stored) const
{
    try {
        const auto protection = options_.bind_protection();
        if (!protection) {
            throw std::runtime_error("protection machine indisponible");
        }
        const QByteArray encoded = QByteArray::fromStdString(stored.substr(PROTECTED_PREFIX.size()));
        // With this option a foreign character makes the decoding fail; the default would skip it
        // and hand a damaged blob to unprotect.
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            throw std::runtime_error("base64 invalide");
        }
        const QByteArray clear = QByteArray::fromStdString(protection->unprotect((*decoded).toStdString()));
        if (!valid_utf8(clear)) {
            throw std::runtime_error("texte non UTF-8");
        }
        if (!core::is_safe_header_value(clear.toStdString())) {
            throw std::runtime_error("saut de ligne ou NUL dans la clé");
        }
        return clear.toStdString();
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] Blob DPAPI illisible ({}) — re-déposer la clé API", error.what());
        return std::nullopt;
    }
}

void HdsClient::store_protected(const std::string& key) const
{
    try {
        const auto protection = options_.bind_protection();
        if (!protection) {
            throw std::runtime_error("protection machine indisponible");
        }
        const std::string blob = protection->protect(key, HDS_KEY_DESCRIPTION);
        // Base64 keeps the binary blob on one ASCII line, so it survives the text read and the
        // trimming in lookup_key.
        const std::string text
            = std::string(PROTECTED_PREFIX) + QByteArray::fromStdString(blob).toBase64().toStdString();
        if (!core::write_file_atomic(core::file_below(options_.key_file, 1), text)) {
            throw std::runtime_error("écriture de " + core::utf8_of_path(options_.key_file.filename()) + " impossible");
        }
        hds_log()->info("[HDS] Clé API chiffrée {} (portée machine)", protection->name());
    } catch (const std::exception& error) {
        hds_log()->debug("[HDS] Chiffrement DPAPI impossible ({}) — clé conservée en l'état", error.what());
    }
}

// Posts the station's three numbers straight through http_, not through send, which needs the very
// key being asked for. Every failure is logged at debug level and gives an empty text.
std::string HdsClient::fetch_key() const
{
    try {
        const HdsStation numbers = station();
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["num_pharma"] = numbers.num_pharma;
        body["pharmacy_id"] = numbers.pharmacy_id;
        body["num_comptoir"] = numbers.num_comptoir;
        auto request = json_post(options_.main_base_url + HDS_CREDENTIALS_PATH, body, options_.key_fetch_timeouts);
        // A server that trickles its answer defeats the time-outs: the quit's stop ends the call.
        request.cancelled = [this] { return stopping_.is_set(); };
        const auto response = http_->send(request);
        if (response.status == 0) {
            throw std::runtime_error(error_text_of(response));
        }
        if (response.status == 200) {
            const auto answer = core::parse_json(response.body);
            if (answer.is_discarded() || !answer.is_object()) {
                throw std::runtime_error("réponse non JSON");
            }
            const auto found = answer.find("api_key");
            std::string key;
            // An absent or null api_key leaves the key empty and falls through to the debug line
            // below, while a value of another type is an error.
            if (found != answer.end() && !found->is_null()) {
                if (!found->is_string()) {
                    throw std::runtime_error("api_key n'est pas un texte");
                }
                key = std::string(core::ascii_trim(found->get_ref<const std::string&>()));
            }
            if (!core::is_safe_header_value(key)) {
                throw std::runtime_error("api_key contient un saut de ligne ou un NUL");
            }
            if (!key.empty()) {
                hds_log()->info("[HDS] Clé API obtenue auprès du serveur (enrôlement automatique)");
                return key;
            }
        }
        // Reached for any status other than 200, and also for a 200 without a key, so "HTTP 200"
        // in this line means the server answered but gave none.
        hds_log()->debug("[HDS] enrôlement auto HTTP {}", response.status);
    } catch (const std::exception& error) {
        hds_log()->debug("[HDS] enrôlement auto indisponible : {}", core::capped_for_log(error.what()));
    }
    return {};
}

// Only raises the flag that the enrolment request polls; it does not wait for that request to end.
void HdsClient::stop()
{
    stopping_.set();
}

std::string HdsClient::url(std::string_view path) const
{
    return options_.hds_base_url + std::string(path);
}

HdsStation HdsClient::station() const
{
    return options_.station ? options_.station() : HdsStation{};
}

core::HttpResponse HdsClient::send(const std::string& url, const nlohmann::ordered_json& body,
                                   const std::string& api_key, core::HttpTimeouts timeouts) const
{
    // Tested before the key is put in a header, so the key does not go to a refused address. The
    // caller gets an ordinary error response, not an exception.
    if (!hds_url_allowed(url)) {
        core::HttpResponse refused;
        refused.error = core::HttpErrorKind::Other;
        refused.error_text = "adresse refusée : https requis hors boucle locale";
        return refused;
    }
    auto request = json_post(url, body, timeouts);
    request.headers.set(HDS_API_KEY_HEADER, api_key);
    return http_->send(request);
}

bool HdsClient::post(const std::string& url, const nlohmann::ordered_json& payload, const std::string& api_key,
                     std::string_view libelle, bool rejouer) const
{
    return post_outcome(url, payload, api_key, libelle, rejouer) == HdsPostOutcome::Accepted;
}

// A record is queued only when it Failed, rejouer is true and a queue exists: a 503 is queued with
// the reason "HTTP 503", a 403 is just logged.
HdsPostOutcome HdsClient::post_outcome(const std::string& url, const nlohmann::ordered_json& payload,
                                       const std::string& api_key, std::string_view libelle, bool rejouer) const
{
    try {
        // Tested here as well as in send, because a refusal coming back from send would be classed
        // as Failed and could be queued for an address that stays refused.
        if (!hds_url_allowed(url)) {
            hds_log()->warn("[HDS] {} : adresse refusée (https requis hors boucle locale)", libelle);
            return HdsPostOutcome::Failed;
        }
        const auto response = send(url, payload, api_key, options_.post_timeouts);
        const auto outcome = classify_hds_answer(response);
        if (response.status == 0) {
            hds_log()->warn("[HDS] {} injoignable ({}) — mis en file de reprise", libelle, error_text_of(response));
        } else if (outcome != HdsPostOutcome::Accepted) {
            // The answer's text may echo the record: it stays out of the log.
            hds_log()->warn("[HDS] {} refusé : HTTP {}", libelle, response.status);
        }
        if (outcome == HdsPostOutcome::Failed && rejouer && options_.queue) {
            options_.queue->enqueue(url, payload, hds_failure_motif(response));
        }
        return outcome;
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] {} : envoi impossible ({})", libelle, core::capped_for_log(error.what()));
        return HdsPostOutcome::Failed;
    }
}

void HdsClient::run(HdsTask task) const
{
    try {
        options_.runner(std::move(task));
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] tâche non lancée : {}", core::capped_for_log(error.what()));
    }
}

ReplaySummary HdsClient::drain_queue()
{
    try {
        // The waiting form matters here: with api_key, a lookup in progress elsewhere would give
        // an empty key and the drain would end without sending anything.
        const std::string key = api_key_after_lookup();
        if (key.empty() || !options_.queue || !options_.queue->exists()) {
            return {};
        }
        // Passes false for rejouer, since the record comes from the queue already and a new
        // failure must not add it a second time.
        return replay_queue(*options_.queue, [this, &key](const std::string& url, const nlohmann::ordered_json& payload) {
            return post_outcome(url, payload, key, HDS_LABEL_REPLAY, false);
        });
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] reprise interrompue : {}", core::capped_for_log(error.what()));
        return {};
    }
}

// The task holds a shared_ptr to the client, which therefore outlives its owner's release until
// the drain is over.
void HdsClient::start_drain()
{
    run([self = shared_from_this()] { self->drain_queue(); });
}

// Each call asks again, so the provider may give an empty text during the lookup and the key
// afterwards. It keeps the client alive as long as it is held.
std::function<std::string()> HdsClient::key_provider()
{
    return [self = shared_from_this()] { return self->api_key(); };
}

std::shared_ptr<HdsClient> make_workstation_hds_client(std::shared_ptr<const core::HttpClient> http,
                                                       std::string hds_base_url, std::string main_base_url,
                                                       HdsStationSource station)
{
    auto queue = std::make_shared<const HdsQueue>(default_hds_queue_file(), infra::make_machine_secret_store(),
                                                  std::make_shared<const core::SystemClock>());
    // The members left empty here take the constructor's defaults: the standard key file, the
    // machine protection and the detached runner.
    return HdsClient::create(std::move(http), HdsClientOptions{
                                                  .hds_base_url = std::move(hds_base_url),
                                                  .main_base_url = std::move(main_base_url),
                                                  .key_file = {},
                                                  .station = std::move(station),
                                                  .bind_protection = {},
                                                  .queue = std::move(queue),
                                                  .runner = {},
                                              });
}

} // namespace velmora::counter
