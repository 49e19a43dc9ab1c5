#include "infra/device_token.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QString>
#include <QSysInfo>

#include "core/ascii.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/log.h"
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

} // namespace

// The background threads of one DeviceToken. Each thread holds a ticket for as long as its body lives; the
// owner closes the count when it goes away (no thread starts after that) and waits until every ticket is back.
// Tickets share the count, so the last one never outlives what it reports to.
class DeviceToken::ThreadCount : public std::enable_shared_from_this<ThreadCount> {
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

    void close_and_wait()
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        all_left_.wait(lock, [this] { return running_ == 0; });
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

std::filesystem::path token_file_in(const std::filesystem::path& data_dir)
{
    return data_dir / CONFIG_DIR_NAME / TOKEN_FILE_NAME;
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

DeviceToken::DeviceToken(core::HttpClient& http, std::shared_ptr<const SecretStore> secrets, DeviceTokenOptions options)
    : http_(http)
    , secrets_(std::move(secrets))
    , token_file_(options.token_file.empty() ? token_file_in(platform::data_dir()) : std::move(options.token_file))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , hostname_(options.hostname ? std::move(options.hostname) : std::function<std::string()>(system_hostname))
    , starter_(std::move(options.starter))
    , threads_(std::make_shared<ThreadCount>())
{
    if (!secrets_) {
        throw std::invalid_argument("DeviceToken needs a secret store");
    }
}

DeviceToken::~DeviceToken()
{
    {
        const std::lock_guard lock(hook_mutex_);
        if (hook_link_) {
            hook_link_->disconnect();
        }
        if (hook_base_) {
            http_.remove_hook(*hook_base_);
        }
    }
    stopping_.set();
    // The threads end promptly once stopping_ is set (an enrolment call in flight is cut short); they are
    // waited for here, while every member they use is still alive.
    threads_->close_and_wait();
}

double DeviceToken::now() const
{
    return clock_->wall();
}

void DeviceToken::load_locked()
{
    if (!state_.loaded) {
        state_.token = read_token_file();
        state_.loaded = true;
    }
}

std::string DeviceToken::read_token_file() const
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

bool DeviceToken::write_token_file(const std::string& token) const
{
    const nlohmann::json stored = secrets_->protect(token);
    if (!is_protected(stored)) {
        token_log()->warn("[T03] jeton du poste non protégeable — gardé en mémoire pour cette session, pas enregistré");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(token_file_.parent_path(), error);
    if (error) {
        token_log()->warn("[T03] écriture du jeton impossible ({})", error.message());
        return false;
    }
    if (!core::write_file_atomic(token_file_, token_file_text(stored.get<std::string>()))) {
        token_log()->warn("[T03] écriture du jeton impossible ({})",
                    "remplacement de " + token_file_.filename().string() + " en échec");
        return false;
    }
    return true;
}

bool DeviceToken::enrolment_base_allowed(std::string_view base_api_url) const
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

std::string DeviceToken::enroll(const EnrolArgs& args) const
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
    const core::HttpResponse response = http_.send(request);

    if (response.error != core::HttpErrorKind::None || response.status == 0) {
        token_log()->debug("[T03] enrôlement injoignable ({})", response.error_text);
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
            token_log()->info("[T03] jeton du poste obtenu et enregistré");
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

std::string DeviceToken::get_token(const EnrolArgs& args, bool allow_enroll)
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
        state_.token = received;
        state_.failures = 0;
        write_token_file(received);
    } else {
        ++state_.failures;
    }
    return state_.token.value_or(std::string());
}

bool DeviceToken::has_token()
{
    const std::lock_guard lock(lock_);
    load_locked();
    return state_.token && !state_.token->empty();
}

void DeviceToken::forget_token()
{
    const std::lock_guard lock(lock_);
    state_.token.reset();
    state_.loaded = false;
    state_.failures = 0;
    state_.last_attempt.reset();
    std::error_code ignored;
    std::filesystem::remove(token_file_, ignored);
}

int DeviceToken::failures() const
{
    const std::lock_guard lock(lock_);
    return state_.failures;
}

std::size_t DeviceToken::background_threads() const
{
    return threads_->running();
}

std::optional<double> DeviceToken::enrolment_pass(const EnrolArgs& args)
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

bool DeviceToken::ensure_enrolled(const EnrolArgs& args, const core::Event& stop)
{
    while (const auto wait = enrolment_pass(args)) {
        if (stop.wait(*wait)) {
            return has_token();
        }
    }
    return true;
}

bool DeviceToken::renew_token()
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
    {
        const std::lock_guard lock(lock_);
        state_.token = received;
        state_.loaded = true;
        state_.failures = 0;
        write_token_file(received);
    }
    token_log()->info("[T03] jeton de pharmacie remplacé par un jeton de poste");
    return true;
}

core::HttpHeaders DeviceToken::auth_headers(const EnrolArgs& args, bool allow_enroll)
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

bool DeviceToken::handle_token_status(std::string_view status)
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
    token_log()->warn("[T03] jeton du poste {} par le serveur — oublié", kind == TokenStatus::Revoked ? "révoqué" : "inconnu");
    forget_token();
    if (kind == TokenStatus::Unknown) {
        if (const auto args = start_args()) {
            start_enrolment("device-token-status", *args);
        }
    }
    return true;
}

bool DeviceToken::install_auth_hook(std::string_view base_api_url)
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
    hook_link_ = std::make_shared<AuthHookLink>(AuthHookLink::Callbacks{
        .auth_headers = [this] { return auth_headers({}, false); },
        .handle_token_status = [this](const std::string& status) { handle_token_status(status); },
    });
    hook_base_ = hook_base_url(*origin);
    http_.add_hook(*hook_base_, make_auth_hook(*origin, hook_link_));
    return true;
}

bool DeviceToken::start(const EnrolArgs& args)
{
    const bool installed = install_auth_hook(args.base_api_url);
    {
        const std::lock_guard lock(args_mutex_);
        start_args_ = args;
    }
    start_enrolment("device-enroll", args);
    return installed;
}

bool DeviceToken::set_num_comptoir(const nlohmann::json& num_comptoir)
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
    forget_token();
    start_enrolment("device-reenroll", std::move(args));
    return true;
}

std::optional<EnrolArgs> DeviceToken::start_args() const
{
    const std::lock_guard lock(args_mutex_);
    return start_args_;
}

void DeviceToken::start_enrolment(std::string name, EnrolArgs args)
{
    start_background(std::move(name),
                     [this, args = std::move(args)](const core::Event& stop) { ensure_enrolled(args, stop); });
}

void DeviceToken::start_background(std::string name, std::function<void(const core::Event& stop)> work)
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
        std::move(name), [this, ticket = std::move(ticket), work = std::move(work)] { work(stopping_); },
        core::ThreadOptions{.logger = token_log(), .reporter = {}});
}

} // namespace velmora::infra
