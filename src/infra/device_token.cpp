#include "infra/device_token.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QString>
#include <QSysInfo>

#include "core/ascii.h"
#include "core/atomic_write.h"
#include "core/entry_kind.h"
#include "core/error_text.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/folders.h"

namespace velmora::infra {

namespace {

std::shared_ptr<spdlog::logger> token_log()
{
    return core::logger(DEVICE_TOKEN_LOGGER);
}

std::string system_hostname()
{
    return QSysInfo::machineHostName().toStdString();
}

// The token a stored file or an enrolment answer carries: "" when missing, null or otherwise empty.
template <class Json>
std::string token_field(const Json& document)
{
    return core::py_text_if_truthy(document, "api_token");
}

// Why the token file was not written, for its log line: the failure and the folder, the file itself never named.
std::string token_write_failure(const std::filesystem::path& folder, std::error_code error)
{
    return core::error_text(error) + ", dossier " + core::capped_for_log(core::utf8_of_path(folder));
}

} // namespace

namespace device_token_detail {

// The background threads of one DeviceToken. Each thread holds a ticket for as long as its body lives; the
// owner closes the count when it goes away (no thread starts after that) and waits, within a bound, until every
// ticket is back. Tickets share the count, so the last one never outlives what it reports to.
class ThreadCount : public std::enable_shared_from_this<ThreadCount> {
public:
    class Ticket {
    public:
        explicit Ticket(std::shared_ptr<ThreadCount> count)
            : count_(std::move(count))
        {
        }
        ~Ticket() { count_->leave(); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        std::shared_ptr<ThreadCount> count_;
    };

    // A ticket for one more thread, or null once closed.
    std::shared_ptr<const Ticket> enter()
    {
        {
            const std::lock_guard lock(mutex_);
            if (closed_) {
                return nullptr;
            }
            ++running_;
        }
        return std::make_shared<const Ticket>(shared_from_this());
    }

    // Closes the count and waits at most `bound_seconds` for every ticket; false when some thread still runs.
    bool close_and_wait(double bound_seconds)
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        return all_left_.wait_for(lock, std::chrono::duration<double>(std::max(bound_seconds, 0.0)),
                                  [this] { return running_ == 0; });
    }

    std::size_t running() const
    {
        const std::lock_guard lock(mutex_);
        return running_;
    }

private:
    void leave()
    {
        const std::lock_guard lock(mutex_);
        if (--running_ == 0) {
            all_left_.notify_all();
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable all_left_;
    std::size_t running_ = 0;
    bool closed_ = false;
};

} // namespace device_token_detail

using device_token_detail::ThreadCount;

// Everything the token holder keeps, shared with its background threads: a thread still held up when the owner
// goes away ends later on its own share.
class DeviceToken::Holder : public std::enable_shared_from_this<Holder> {
public:
    Holder(std::shared_ptr<core::HttpClient> http, std::shared_ptr<const SecretStore> secrets,
           DeviceTokenOptions options);

    // The operations of DeviceToken.
    bool start(const EnrolArgs& args);
    bool set_num_comptoir(const nlohmann::json& num_comptoir);
    std::string get_token(const EnrolArgs& args, bool allow_enroll);
    bool has_token();
    // False when the token file stays (its removal refused): not read again this session, the next start would.
    [[nodiscard]] bool forget_token();
    std::optional<double> enrolment_pass(const EnrolArgs& args);
    bool ensure_enrolled(const EnrolArgs& args, const core::Event& stop);
    bool renew_token();
    std::string enroll(const EnrolArgs& args) const;
    std::string read_token_file() const;
    bool write_token_file(const std::string& token) const;
    core::HttpHeaders auth_headers(const EnrolArgs& args, bool allow_enroll);
    bool handle_token_status(std::string_view status);
    bool install_auth_hook(std::string_view base_api_url);
    std::optional<EnrolArgs> start_args() const;
    int failures() const;
    std::size_t background_threads() const;

    // The owner's end: the hook removed, the stop set, the threads waited for at most the stop bound. False when
    // some thread still runs.
    bool close();

private:
    struct TokenState {
        std::optional<std::string> token;
        // The file has been read since the start, or has nothing to give since a forgetting that left it.
        bool loaded = false;
        int failures = 0;
        std::optional<double> last_attempt;
        std::optional<double> status_handled_at;
    };

    // Under lock_: reads the file when it has not been read since the start or the last forget_token.
    void load_locked();
    // Under lock_: takes a token the server gave as the one held and writes the file; whether the file holds it.
    bool store_received_locked(const std::string& token);
    // False, with one warning per object, for a base URL the token may not travel to.
    bool enrolment_base_allowed(std::string_view base_api_url) const;
    void start_background(std::string name, std::function<void(const core::Event& stop)> work);
    void start_enrolment(std::string name, EnrolArgs args);
    double now() const;

    const std::shared_ptr<core::HttpClient> http_;
    const std::shared_ptr<const SecretStore> secrets_;
    const std::filesystem::path token_file_;
    const std::shared_ptr<const core::Clock> clock_;
    const std::function<std::string()> hostname_;
    const BackgroundStarter starter_;
    const double stop_wait_seconds_;

    mutable std::mutex lock_;
    TokenState state_;

    mutable std::mutex args_mutex_;
    std::optional<EnrolArgs> start_args_;

    std::mutex hook_mutex_;
    std::optional<std::string> hook_base_;
    std::shared_ptr<AuthHookLink> hook_link_;

    mutable std::atomic<bool> insecure_base_reported_{false};

    core::Event stopping_;
    const std::shared_ptr<ThreadCount> threads_;
};

std::filesystem::path token_file_in(const std::filesystem::path& data_dir)
{
    return data_dir / core::path_from_utf8(CONFIG_DIR_NAME) / core::path_from_utf8(TOKEN_FILE_NAME);
}

double backoff_step_seconds(int failures)
{
    const auto index = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(failures, 0)), 0,
                                               RETRY_BACKOFFS_S.size() - 1);
    return RETRY_BACKOFFS_S[index];
}

bool enrolment_allowed(int failures, std::optional<double> last_attempt, double now)
{
    if (failures <= 0 || !last_attempt) {
        return true;
    }
    return now - *last_attempt >= backoff_step_seconds(failures);
}

bool status_reaction_allowed(std::optional<double> handled_at, double now)
{
    return !handled_at || now - *handled_at >= STATUS_THROTTLE_S;
}

bool token_may_travel_to(std::string_view base_api_url)
{
    return api_origin_of(base_api_url).has_value();
}

std::string enrolment_url(std::string_view base_api_url)
{
    while (base_api_url.ends_with('/')) {
        base_api_url.remove_suffix(1);
    }
    return std::string(base_api_url) + std::string(ENROLL_PATH);
}

nlohmann::ordered_json enrolment_body(const EnrolArgs& args, const std::string& hostname)
{
    nlohmann::ordered_json body;
    body["num_pharma"] = args.num_pharma;
    body["pharmacy_id"] = args.pharmacy_id;
    body["hostname"] = hostname;
    body["num_comptoir"] = args.num_comptoir;
    return body;
}

long long counter_number_of(const nlohmann::json& value)
{
    if (value.is_null()) {
        return 0;
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        const auto number = core::to_int(value);
        if (number) {
            return *number;
        }
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::fabs(number) < 9.2e18) {
            return static_cast<long long>(number);
        }
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty()) {
            return 0;
        }
        std::string_view digits = core::ascii_trim(text);
        if (digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        long long number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size()) {
            return number;
        }
    }
    throw std::invalid_argument("numéro de comptoir invalide : " + value.dump());
}

std::string token_field_of(const nlohmann::ordered_json& document)
{
    return token_field(document);
}

std::string token_file_text(const std::string& stored_value)
{
    nlohmann::ordered_json document;
    document["api_token"] = stored_value;
    return core::dump_json(document);
}

DeviceToken::Holder::Holder(std::shared_ptr<core::HttpClient> http, std::shared_ptr<const SecretStore> secrets,
                            DeviceTokenOptions options)
    : http_(std::move(http))
    , secrets_(std::move(secrets))
    , token_file_(options.token_file.empty() ? token_file_in(platform::data_dir()) : std::move(options.token_file))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , hostname_(options.hostname ? std::move(options.hostname) : std::function<std::string()>(system_hostname))
    , starter_(std::move(options.starter))
    , stop_wait_seconds_(options.stop_wait_seconds)
    , threads_(std::make_shared<ThreadCount>())
{
    if (!http_) {
        throw std::invalid_argument("DeviceToken needs an HTTP client");
    }
    if (!secrets_) {
        throw std::invalid_argument("DeviceToken needs a secret store");
    }
}

bool DeviceToken::Holder::close()
{
    {
        const std::lock_guard lock(hook_mutex_);
        if (hook_link_) {
            hook_link_->disconnect();
        }
        if (hook_base_) {
            http_->remove_hook(*hook_base_);
        }
    }
    stopping_.set();
    // The threads end promptly once stopping_ is set (an enrolment call in flight is cut short); one held up
    // elsewhere (a disk, the system's secret store) ends later on its own, on its share of this holder.
    return threads_->close_and_wait(stop_wait_seconds_);
}

DeviceToken::DeviceToken(std::shared_ptr<core::HttpClient> http, std::shared_ptr<const SecretStore> secrets,
                         DeviceTokenOptions options)
    : holder_(std::make_shared<Holder>(std::move(http), std::move(secrets), std::move(options)))
{
}

DeviceToken::~DeviceToken()
{
    if (!holder_->close()) {
        token_log()->warn("[T03] enrôlement encore en cours à l'arrêt — il se terminera seul");
    }
}

double DeviceToken::Holder::now() const
{
    return clock_->wall();
}

void DeviceToken::Holder::load_locked()
{
    if (!state_.loaded) {
        state_.token = read_token_file();
        state_.loaded = true;
    }
}

std::string DeviceToken::Holder::read_token_file() const
{
    std::optional<nlohmann::ordered_json> document;
    try {
        document = core::read_json_file(token_file_);
    } catch (const std::exception&) {
        // Unreadable (a folder in its place, no access): no token, as for a missing file.
    }
    if (!document) {
        return {};
    }
    const std::string stored = token_field(*document);
    if (stored.empty()) {
        return {};
    }
    try {
        const nlohmann::json clear = secrets_->unprotect(stored);
        if (!clear.is_string()) {
            return {};
        }
        if (!core::is_safe_header_value(clear.get_ref<const std::string&>())) {
            token_log()->warn("[T03] jeton enregistré refusé (saut de ligne ou NUL)");
            return {};
        }
        return clear.get<std::string>();
    } catch (const std::exception& error) {
        token_log()->warn("[T03] déchiffrement du jeton impossible ({})", error.what());
        return {};
    }
}

bool DeviceToken::Holder::write_token_file(const std::string& token) const
{
    const nlohmann::json stored = secrets_->protect(token);
    if (!is_protected(stored)) {
        token_log()->warn("[T03] jeton du poste non protégeable — gardé en mémoire pour cette session, pas enregistré");
        return false;
    }
    // The `config` folder held from the data folder: a link planted at its name is replaced, never written through.
    const core::AtomicWriteResult written
        = core::replace_file(core::file_below(token_file_, 1), token_file_text(stored.get<std::string>()),
                             core::system_write_steps(), core::InPlaceFallback::No);
    if (!written.saved()) {
        token_log()->warn("[T03] écriture du jeton impossible ({}) — jeton gardé en mémoire pour cette session",
                          token_write_failure(token_file_.parent_path(), written.error));
        return false;
    }
    return true;
}

bool DeviceToken::Holder::store_received_locked(const std::string& token)
{
    state_.token = token;
    state_.loaded = true;
    state_.failures = 0;
    return write_token_file(token);
}

bool DeviceToken::Holder::enrolment_base_allowed(std::string_view base_api_url) const
{
    if (token_may_travel_to(base_api_url)) {
        return true;
    }
    const UrlSplit parts = split_url(core::ascii_trim(base_api_url));
    if (!parts.scheme.empty() && !parts.netloc.empty() && !insecure_base_reported_.exchange(true)) {
        token_log()->warn("[T03] adresse du serveur principal en {} hors poste local — ni enrôlement ni jeton du poste "
                    "(ils passeraient en clair)",
                    parts.scheme);
    }
    return false;
}

std::string DeviceToken::Holder::enroll(const EnrolArgs& args) const
{
    if (!enrolment_base_allowed(args.base_api_url)) {
        return {};
    }
    core::HttpRequest request;
    request.method = "POST";
    request.url = enrolment_url(args.base_api_url);
    request.raw_body = core::RawBody{.bytes = core::dump_json(enrolment_body(args, hostname_())),
                                     .content_type = "application/json"};
    request.connect_timeout_seconds = ENROLL_TIMEOUTS.connect_seconds;
    request.read_timeout_seconds = ENROLL_TIMEOUTS.read_seconds;
    // The holder going away cuts the call short: a server that trickles its answer defeats the time-outs.
    request.cancelled = [this] { return stopping_.is_set(); };
    const core::HttpResponse response = http_->send(request);

    if (response.error != core::HttpErrorKind::None || response.status == 0) {
        token_log()->debug("[T03] enrôlement injoignable ({})", core::capped_for_log(response.error_text));
        return {};
    }
    if (response.status == 200) {
        const auto body = response.json();
        const std::string token = body ? token_field(*body) : std::string();
        if (!core::is_safe_header_value(token)) {
            token_log()->warn("[T03] jeton reçu refusé (saut de ligne ou NUL)");
            return {};
        }
        if (!token.empty()) {
            // Said stored by its caller once the token file holds it.
            token_log()->debug("[T03] jeton du poste reçu");
            return token;
        }
        token_log()->warn("[T03] réponse d'enrôlement sans jeton");
        return {};
    }
    if (response.status == 403) {
        token_log()->warn("[T03] poste en attente d'autorisation — le serveur a prévenu la direction ; "
                    "nouvelle tentative automatique plus tard");
        return {};
    }
    token_log()->debug("[T03] enrôlement refusé (HTTP {})", response.status);
    return {};
}

std::string DeviceToken::Holder::get_token(const EnrolArgs& args, bool allow_enroll)
{
    {
        const std::lock_guard lock(lock_);
        load_locked();
        if (state_.token && !state_.token->empty()) {
            return *state_.token;
        }
        if (!allow_enroll || args.base_api_url.empty() || !core::truthy(args.num_pharma)
            || !enrolment_base_allowed(args.base_api_url)) {
            return {};
        }
        const double attempt_at = now();
        if (!enrolment_allowed(state_.failures, state_.last_attempt, attempt_at)) {
            return {};
        }
        state_.last_attempt = attempt_at;
    }
    const std::string received = enroll(args);
    const std::lock_guard lock(lock_);
    if (!received.empty()) {
        if (store_received_locked(received)) {
            token_log()->info("[T03] jeton du poste obtenu et enregistré");
        }
    } else {
        ++state_.failures;
    }
    return state_.token.value_or(std::string());
}

bool DeviceToken::Holder::has_token()
{
    const std::lock_guard lock(lock_);
    load_locked();
    return state_.token && !state_.token->empty();
}

bool DeviceToken::Holder::forget_token()
{
    const std::lock_guard lock(lock_);
    const bool removed = core::remove_file(core::file_below(token_file_, 1))
        || core::entry_kind(token_file_) == core::EntryKind::missing;
    state_.token.reset();
    // A file that stays holds what was just forgotten: it is not read again this session, so the forgotten token
    // is never sent again and the next enrolment is not taken as done by it.
    state_.loaded = !removed;
    state_.failures = 0;
    state_.last_attempt.reset();
    return removed;
}

int DeviceToken::Holder::failures() const
{
    const std::lock_guard lock(lock_);
    return state_.failures;
}

std::size_t DeviceToken::Holder::background_threads() const
{
    return threads_->running();
}

std::optional<double> DeviceToken::Holder::enrolment_pass(const EnrolArgs& args)
{
    if (has_token()) {
        return std::nullopt;
    }
    get_token(args, true);
    if (has_token()) {
        return std::nullopt;
    }
    return backoff_step_seconds(failures());
}

bool DeviceToken::Holder::ensure_enrolled(const EnrolArgs& args, const core::Event& stop)
{
    while (const auto wait = enrolment_pass(args)) {
        if (stop.wait(*wait)) {
            return has_token();
        }
    }
    return true;
}

bool DeviceToken::Holder::renew_token()
{
    const auto args = start_args();
    if (!args || args->base_api_url.empty() || !core::truthy(args->num_pharma)
        || !enrolment_base_allowed(args->base_api_url)) {
        return false;
    }
    const std::string received = enroll(*args);
    if (received.empty()) {
        token_log()->info("[T03] jeton par poste non délivré — l'ancien jeton de pharmacie est conservé");
        return false;
    }
    bool stored = false;
    {
        const std::lock_guard lock(lock_);
        stored = store_received_locked(received);
    }
    if (stored) {
        token_log()->info("[T03] jeton de pharmacie remplacé par un jeton de poste");
    } else {
        token_log()->info("[T03] jeton de pharmacie remplacé par un jeton de poste pour cette session seulement");
    }
    return true;
}

core::HttpHeaders DeviceToken::Holder::auth_headers(const EnrolArgs& args, bool allow_enroll)
{
    try {
        const std::string token = get_token(args, allow_enroll);
        if (!token.empty()) {
            return core::HttpHeaders{{API_TOKEN_HEADER, token}};
        }
    } catch (...) {
        // No token: the call goes without it, which the server accepts in its "warn" phase.
    }
    return {};
}

bool DeviceToken::Holder::handle_token_status(std::string_view status)
{
    const TokenStatus kind = parse_token_status(status);
    if (kind == TokenStatus::Ignored) {
        return false;
    }
    {
        const std::lock_guard lock(lock_);
        const double at = now();
        if (!status_reaction_allowed(state_.status_handled_at, at)) {
            return false;
        }
        state_.status_handled_at = at;
    }
    if (kind == TokenStatus::Legacy) {
        start_background("device-token-status", [this](const core::Event&) { renew_token(); });
        return true;
    }
    const char* const told = kind == TokenStatus::Revoked ? "révoqué" : "inconnu";
    if (forget_token()) {
        token_log()->warn("[T03] jeton du poste {} par le serveur — oublié", told);
    } else {
        token_log()->warn("[T03] jeton du poste {} par le serveur — oublié pour cette session, fichier du jeton non "
                          "supprimé (dossier {})",
                          told, core::utf8_of_path(token_file_.parent_path()));
    }
    if (kind == TokenStatus::Unknown) {
        if (const auto args = start_args()) {
            start_enrolment("device-token-status", *args);
        }
    }
    return true;
}

bool DeviceToken::Holder::install_auth_hook(std::string_view base_api_url)
{
    const std::lock_guard lock(hook_mutex_);
    if (hook_base_) {
        return false;
    }
    const auto origin = api_origin_of(base_api_url);
    if (!origin) {
        enrolment_base_allowed(base_api_url); // says why, once
        return false;
    }
    const std::weak_ptr<Holder> holder = weak_from_this();
    hook_link_ = std::make_shared<AuthHookLink>(AuthHookLink::Callbacks{
        .auth_headers = [holder] {
            const auto held = holder.lock();
            return held ? held->auth_headers({}, false) : core::HttpHeaders{};
        },
        .handle_token_status = [holder](const std::string& status) {
            if (const auto held = holder.lock()) {
                held->handle_token_status(status);
            }
        },
    });
    hook_base_ = hook_base_url(*origin);
    http_->add_hook(*hook_base_, make_auth_hook(*origin, hook_link_));
    return true;
}

bool DeviceToken::Holder::start(const EnrolArgs& args)
{
    const bool installed = install_auth_hook(args.base_api_url);
    {
        const std::lock_guard lock(args_mutex_);
        start_args_ = args;
    }
    start_enrolment("device-enroll", args);
    return installed;
}

bool DeviceToken::Holder::set_num_comptoir(const nlohmann::json& num_comptoir)
{
    const long long number = counter_number_of(num_comptoir);
    EnrolArgs args;
    {
        const std::lock_guard lock(args_mutex_);
        if (!start_args_ || start_args_->num_comptoir == number) {
            return false;
        }
        start_args_->num_comptoir = number;
        args = *start_args_;
    }
    // The new enrolment's token replaces a file left behind.
    static_cast<void>(forget_token());
    start_enrolment("device-reenroll", std::move(args));
    return true;
}

std::optional<EnrolArgs> DeviceToken::Holder::start_args() const
{
    const std::lock_guard lock(args_mutex_);
    return start_args_;
}

void DeviceToken::Holder::start_enrolment(std::string name, EnrolArgs args)
{
    start_background(std::move(name),
                     [this, args = std::move(args)](const core::Event& stop) { ensure_enrolled(args, stop); });
}

void DeviceToken::Holder::start_background(std::string name, std::function<void(const core::Event& stop)> work)
{
    if (starter_) {
        starter_(std::move(name), std::move(work));
        return;
    }
    auto ticket = threads_->enter();
    if (!ticket) {
        return; // the object is going away
    }
    // The ticket travels with the thread's body and leaves with it: when the work is done, or at once when
    // no thread could be made.
    core::run_detached(
        std::move(name),
        [holder = shared_from_this(), ticket = std::move(ticket), work = std::move(work)] { work(holder->stopping_); },
        core::ThreadOptions{.logger = token_log(), .reporter = {}});
}

// ---- the owner's face: each operation on the shared holder -------------------------------------------------

bool DeviceToken::start(const EnrolArgs& args)
{
    return holder_->start(args);
}

bool DeviceToken::set_num_comptoir(const nlohmann::json& num_comptoir)
{
    return holder_->set_num_comptoir(num_comptoir);
}

std::string DeviceToken::get_token(const EnrolArgs& args, bool allow_enroll)
{
    return holder_->get_token(args, allow_enroll);
}

bool DeviceToken::has_token()
{
    return holder_->has_token();
}

bool DeviceToken::forget_token()
{
    return holder_->forget_token();
}

std::optional<double> DeviceToken::enrolment_pass(const EnrolArgs& args)
{
    return holder_->enrolment_pass(args);
}

bool DeviceToken::ensure_enrolled(const EnrolArgs& args, const core::Event& stop)
{
    return holder_->ensure_enrolled(args, stop);
}

bool DeviceToken::renew_token()
{
    return holder_->renew_token();
}

std::string DeviceToken::enroll(const EnrolArgs& args) const
{
    return holder_->enroll(args);
}

std::string DeviceToken::read_token_file() const
{
    return holder_->read_token_file();
}

bool DeviceToken::write_token_file(const std::string& token) const
{
    return holder_->write_token_file(token);
}

core::HttpHeaders DeviceToken::auth_headers(const EnrolArgs& args, bool allow_enroll)
{
    return holder_->auth_headers(args, allow_enroll);
}

bool DeviceToken::handle_token_status(std::string_view status)
{
    return holder_->handle_token_status(status);
}

bool DeviceToken::install_auth_hook(std::string_view base_api_url)
{
    return holder_->install_auth_hook(base_api_url);
}

std::optional<EnrolArgs> DeviceToken::start_args() const
{
    return holder_->start_args();
}

int DeviceToken::failures() const
{
    return holder_->failures();
}

std::size_t DeviceToken::background_threads() const
{
    return holder_->background_threads();
}


} // namespace velmora::infra
