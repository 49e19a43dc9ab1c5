#include "counter/eligibility/insurance_lookup.h"

#include <stdexcept>
#include <utility>

#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

nlohmann::json status_only(const char* status)
{
    return nlohmann::json{{"status", status}};
}

// A failure whose type name alone is logged: its message might quote what the server sent.
struct InsuranceFailure {
    const char* type_name;
};

// Whether the answer holds `key` with a value that is present and not empty.
bool filled(const nlohmann::json& answer, const char* key)
{
    const auto found = answer.find(key);
    return found != answer.end() && core::truthy(*found);
}

} // namespace

InsuranceLookup::InsuranceLookup(const EligibilityServer& server, infra::TlsClient& channel,
    const EligibilityReadTimeout& read_timeout, std::string token)
    : server_(server)
    , channel_(channel)
    , read_timeout_(read_timeout)
    , token_(std::move(token))
{
}

nlohmann::json InsuranceLookup::bon_grippe_assurance(
    const std::string& nom, const std::string& prenom, const std::string& naissance) const
{
    return assurance(nom, prenom, naissance, INSURANCE_FOR_VOUCHER);
}

nlohmann::json InsuranceLookup::assurance(const std::string& nom, const std::string& prenom,
                                          const std::string& naissance, std::string_view asker) const
{
    if (nom.empty() || prenom.empty()) {
        return status_only(INSURANCE_NO_IDENTITY);
    }
    try {
        const auto address = server_.current();
        if (!address) {
            return status_only(INSURANCE_OFFLINE);
        }
        const double read_seconds = read_timeout_.seconds();
        infra::RequestOptions options{
            .params = {{"nom", nom}, {"prenom", prenom}},
            .headers = {{"Authorization", "Bearer " + token_}},
            .timeout = {.connect_seconds = PATIENT_CONNECT_TIMEOUT, .read_seconds = read_seconds},
            // Both channels together, as the patient query.
            .call_deadline_seconds = patient_query_budget(read_seconds),
            .body_limit = core::BodyLimit{.max_bytes = PATIENT_REPLY_MAX_BYTES, .past = core::BodyLimit::Past::Fail},
        };
        if (!naissance.empty()) {
            options.params.emplace_back("dob", naissance);
        }
        const auto result = channel_.request(channel_request(*address, ASSURANCE_PATH, std::move(options)));
        if (!result.answer) {
            return status_only(INSURANCE_OFFLINE);
        }
        if (result.answer->error == core::HttpErrorKind::TooLarge) {
            throw InsuranceFailure{"AnswerTooLarge"};
        }
        const long status = result.answer->status;
        if (status == 404) {
            return status_only(INSURANCE_OUTDATED);
        }
        if (status >= 400) {
            app_log()->info("{} serveur local HTTP {}", asker, status);
            return status_only(INSURANCE_OFFLINE);
        }
        auto answer = core::parse_json(result.answer->body);
        if (answer.is_discarded()) {
            throw InsuranceFailure{"JSONDecodeError"};
        }
        if (!answer.is_object()) {
            throw InsuranceFailure{"UnexpectedAnswerType"};
        }
        const auto found_status = answer.find("status");
        app_log()->info("{} assurance status={} nir={} organisme={}", asker,
            core::capped_for_log(found_status == answer.end() ? core::py_none() : core::py_value_text(*found_status)),
            core::py_bool(filled(answer, "nir")), core::py_bool(filled(answer, "organisme")));
        return answer;
    } catch (const InsuranceFailure& failure) {
        app_log()->info("{} serveur local injoignable : {}", asker, failure.type_name);
    } catch (const std::exception&) {
        app_log()->info("{} serveur local injoignable : {}", asker, "exception");
    } catch (...) {
        app_log()->info("{} serveur local injoignable : {}", asker, "unknown");
    }
    return status_only(INSURANCE_OFFLINE);
}

} // namespace velmora::counter
