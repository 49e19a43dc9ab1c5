#include "counter/eligibility/eligibility_client.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

// A difference of time-out below this is no change (seconds).
constexpr double TIMEOUT_EPSILON = 0.01;

std::optional<std::string> text_member(const nlohmann::json& reply, const char* key)
{
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::vector<nlohmann::json> list_member(const nlohmann::json& reply, const char* key)
{
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_array()) {
        return {};
    }
    return std::vector<nlohmann::json>(found->begin(), found->end());
}

// "dd/MM/yyyy" with a four-digit year.
std::string day_month_year(const QDate& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day(), date.month(), date.year());
    return text;
}

} // namespace

// ---- read time-out ------------------------------------------------------------------------------------------

bool EligibilityReadTimeout::apply(const nlohmann::json& settings_block)
{
    if (!settings_block.is_object()) {
        return false;
    }
    const auto found = settings_block.find("eligibility_timeout_seconds");
    if (found == settings_block.end() || found->is_null()) {
        return false;
    }
    const auto raw = core::to_float(*found);
    if (!raw) {
        return false;
    }
    const double value = core::clamp_value(*raw, ELIGIBILITY_READ_TIMEOUT_MIN, ELIGIBILITY_READ_TIMEOUT_MAX);
    double current = seconds_.load();
    do {
        if (std::abs(value - current) < TIMEOUT_EPSILON) {
            return false;
        }
    } while (!seconds_.compare_exchange_weak(current, value));
    return true;
}

double patient_query_budget(double read_timeout_seconds)
{
    return PATIENT_CONNECT_TIMEOUT + read_timeout_seconds;
}

// ---- query and reply ----------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> patient_query_params(const PatientQuery& query)
{
    std::vector<std::pair<std::string, std::string>> params{{"nom", query.nom}, {"prenom", query.prenom}};
    if (query.dob && query.dob->isValid()) {
        params.emplace_back("dob", day_month_year(*query.dob));
    }
    if (query.age) {
        params.emplace_back("age", std::to_string(*query.age));
    }
    return params;
}

EligibilityReply EligibilityReply::from_json(const nlohmann::json& reply)
{
    EligibilityReply typed;
    if (!reply.is_object()) {
        return typed;
    }
    typed.status = text_member(reply, "status");
    typed.eligibilities = list_member(reply, "eligibilities");
    typed.pending_opioid = list_member(reply, "pending_opioid");
    if (const auto strips = reply.find("pending_strips"); strips != reply.end() && strips->is_array()) {
        typed.pending_strips = list_member(reply, "pending_strips");
    }
    typed.ti = text_member(reply, "ti");
    if (const auto age = reply.find("patient_age"); age != reply.end()) {
        typed.patient_age = core::to_int(*age);
    }
    typed.patient_label = text_member(reply, "patient_label");
    typed.patient_birth = text_member(reply, "patient_birth");
    if (const auto bilan = reply.find("bilan_prevention"); bilan != reply.end() && bilan->is_object()) {
        typed.bilan_prevention = *bilan;
    }
    if (const auto entretiens = reply.find("entretiens"); entretiens != reply.end() && entretiens->is_object()) {
        typed.entretiens = *entretiens;
    }
    return typed;
}

infra::ChannelRequest channel_request(const ServerAddress& address, std::string path, infra::RequestOptions options)
{
    std::optional<int> tls_port;
    if (address.tls_port) {
        tls_port = static_cast<int>(*address.tls_port);
    }
    return infra::ChannelRequest{
        .method = "GET",
        .path = std::move(path),
        .host = address.host,
        .port = static_cast<int>(address.port),
        .tls_port = tls_port,
        .fingerprint = address.tls_fingerprint.value_or(""),
        .tls_timeout = std::nullopt,
        .options = std::move(options),
    };
}

// ---- client -------------------------------------------------------------------------------------------------

EligibilityClient::EligibilityClient(
    EligibilityServer& server, infra::TlsClient& channel, const EligibilityReadTimeout& read_timeout, std::string token)
    : server_(server)
    , channel_(channel)
    , read_timeout_(read_timeout)
    , token_(std::move(token))
{
}

std::optional<nlohmann::json> EligibilityClient::call_eligibilities_by_name(
    const PatientQuery& query, const std::function<bool()>& cancelled)
{
    try {
        const auto address = server_.current();
        if (!address) {
            return std::nullopt;
        }
        const double read_seconds = read_timeout_.seconds();
        const auto result = channel_.request(channel_request(*address, ELIGIBILITIES_BY_NAME_PATH,
            infra::RequestOptions{
                .params = patient_query_params(query),
                .headers = {{"Authorization", "Bearer " + token_}},
                .timeout = {.connect_seconds = PATIENT_CONNECT_TIMEOUT, .read_seconds = read_seconds},
                // A patient is at the counter: the whole query, HTTPS attempt and fall-back together, is held to
                // its two time-outs together.
                .call_deadline_seconds = patient_query_budget(read_seconds),
                .body_limit = core::BodyLimit{.max_bytes = PATIENT_REPLY_MAX_BYTES,
                                              .past = core::BodyLimit::Past::Fail},
                .cancelled = cancelled,
            }));
        if (result.answer && result.answer->error == core::HttpErrorKind::Cancelled) {
            // The monitor stops: nothing is known of the server, which stays.
            app_log()->debug("[ELIGIBILITY] Request cancelled");
            return std::nullopt;
        }
        if (!result.answer) {
            // Neither channel reached the server: discovery looks again at a later step.
            server_.lose();
            return std::nullopt;
        }
        if (result.answer->error == core::HttpErrorKind::TooLarge) {
            app_log()->debug("[ELIGIBILITY] Request error: reply over {} bytes", PATIENT_REPLY_MAX_BYTES);
            return std::nullopt;
        }
        if (result.answer->status >= 400) {
            app_log()->debug("[ELIGIBILITY] API returned {}", result.answer->status);
            return std::nullopt;
        }
        auto reply = core::parse_json(result.answer->body);
        if (reply.is_discarded()) {
            // The body may echo the query: only its size is told.
            app_log()->debug("[ELIGIBILITY] Request error: body of {} bytes is not JSON", result.answer->body.size());
            return std::nullopt;
        }
        if (!reply.is_object()) {
            app_log()->debug("[ELIGIBILITY] Request error: reply is a JSON {}, not an object", reply.type_name());
            return std::nullopt;
        }
        note_elig_functional_result(reply);
        return reply;
    } catch (const std::exception& error) {
        app_log()->debug("[ELIGIBILITY] Request error: {}", core::capped_for_log(error.what()));
        return std::nullopt;
    }
}

void EligibilityClient::note_elig_functional_result(const nlohmann::json& reply)
{
    const bool error_reply = reply.is_object() && text_member(reply, "status") == "error";
    int reached = 0;
    {
        const std::lock_guard lock(failures_mutex_);
        if (!error_reply) {
            functional_failures_ = 0;
            return;
        }
        if (++functional_failures_ < MAX_ELIG_FUNCTIONAL_FAILURES) {
            return;
        }
        reached = functional_failures_;
        functional_failures_ = 0;
    }
    app_log()->warn("[ELIGIBILITY] le serveur retenu a échoué {} fois de suite — abandon et redécouverte", reached);
    server_.lose();
}

int EligibilityClient::functional_failures() const
{
    const std::lock_guard lock(failures_mutex_);
    return functional_failures_;
}

std::optional<core::HttpResponse> EligibilityClient::eligibility_get(
    const std::string& path, const EligibilityGetOptions& options) const
{
    try {
        const auto address = server_.current();
        if (!address) {
            return std::nullopt;
        }
        auto call = channel_request(*address, path,
            infra::RequestOptions{
                .params = options.params,
                .headers = options.headers,
                .timeout = {.connect_seconds = options.timeout,
                            .read_seconds = options.timeout,
                            .deadline_seconds = options.deadline_seconds},
                .cancelled = options.cancelled,
            });
        if (options.max_body_bytes) {
            call.options.body_limit
                = core::BodyLimit{.max_bytes = *options.max_body_bytes, .past = core::BodyLimit::Past::Fail};
        }
        if (options.telechargement) {
            call.tls_timeout = core::HttpTimeouts{.connect_seconds = infra::TLS_CONNECT_TIMEOUT,
                                                  .read_seconds = options.timeout,
                                                  .deadline_seconds = options.deadline_seconds};
        }
        return channel_.request(call).answer;
    } catch (const std::exception& error) {
        app_log()->debug("[ELIGIBILITY] Request error: {}", core::capped_for_log(error.what()));
        return std::nullopt;
    }
}

} // namespace velmora::counter
