#include "chat/conseil_calls.h"

#include <stdexcept>

#include "core/exception_barrier.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/values.h"

namespace velmora::chat {

namespace {

ConseilStationValues station_of(const ConseilCalls& calls)
{
    return calls.station ? calls.station() : ConseilStationValues{};
}

core::HttpResponse post(const ConseilCalls& calls, const std::string& url, const nlohmann::ordered_json& body,
                        double timeout, std::optional<std::size_t> max_body_bytes = std::nullopt)
{
    return post_chat_json(calls.http, url, body, timeout, max_body_bytes);
}

void debug(const ConseilCalls& calls, const char* what, const std::string& reason)
{
    log_chat_failure(calls.log, "CONSEIL", what, reason);
}

// The body of an OTC call: parsed whatever the status, the error map when empty.
nlohmann::ordered_json otc_result(const core::HttpResponse& response)
{
    if (response.error != core::HttpErrorKind::None) {
        throw std::runtime_error(chat_transport_reason(response));
    }
    if (response.body.empty()) {
        nlohmann::ordered_json error = nlohmann::ordered_json::object();
        error["status"] = "error";
        error["message"] = server_error_text(response.status);
        return error;
    }
    core::JsonReadError why;
    nlohmann::ordered_json parsed = core::parse_ordered_json(response.body, &why);
    if (parsed.is_discarded()) {
        throw std::runtime_error("answer is not JSON: " + core::json_error_text(why));
    }
    return parsed;
}

std::string query_text(const nlohmann::ordered_json& value)
{
    return value.is_string() ? value.get<std::string>() : core::py_value_text(value);
}

} // namespace

ConseilOutcome read_question_answer(const core::HttpResponse& response)
{
    if (response.error == core::HttpErrorKind::Timeout) {
        return ConseilFailure{CONSEIL_TIMEOUT_MESSAGE, std::nullopt};
    }
    if (response.error != core::HttpErrorKind::None) {
        return ConseilFailure{CONSEIL_UNAVAILABLE_MESSAGE, chat_transport_reason(response)};
    }
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (!response.body.empty()) {
        core::JsonReadError why;
        data = core::parse_ordered_json(response.body, &why);
        if (data.is_discarded()) {
            return ConseilFailure{CONSEIL_UNAVAILABLE_MESSAGE, "answer is not JSON: " + core::json_error_text(why)};
        }
        if (!data.is_object()) {
            return ConseilFailure{CONSEIL_UNAVAILABLE_MESSAGE, "answer is not a JSON object"};
        }
    }
    const auto field = [&data](const char* key) { return core::member_or_null(data, key); };
    const nlohmann::ordered_json status = field("status");
    if (response.status < 400 && status.is_string() && status.get<std::string>() == "success") {
        const nlohmann::ordered_json answer = field("answer");
        if (!answer.is_null() && !answer.is_string()) {
            return ConseilFailure{CONSEIL_UNAVAILABLE_MESSAGE, "answer text is not a text"};
        }
        return ConseilAnswer{answer.is_string() ? answer.get<std::string>() : std::string(), field("exchange_id"),
                             field("ticket")};
    }
    const nlohmann::ordered_json message = field("message");
    if (message.is_string() && !message.get<std::string>().empty()) {
        return ConseilFailure{message.get<std::string>(), std::nullopt};
    }
    return ConseilFailure{server_error_text(response.status), std::nullopt};
}

ConseilOutcome ask_question(const ConseilCalls& calls, const std::string& question,
                            const nlohmann::ordered_json& history)
{
    ConseilOutcome outcome = ConseilFailure{CONSEIL_UNAVAILABLE_MESSAGE, std::nullopt};
    try {
        const nlohmann::ordered_json body
            = chat_question_body(station_of(calls), question, history);
        outcome = read_question_answer(
            post(calls, calls.urls.ask, body, CONSEIL_ASK_TIMEOUT_S, CONSEIL_ASK_MAX_BODY_BYTES));
    } catch (...) {
        outcome = ConseilFailure{CONSEIL_UNAVAILABLE_MESSAGE, core::exception_text(std::current_exception())};
    }
    if (const auto* failure = std::get_if<ConseilFailure>(&outcome); failure != nullptr && failure->log_reason) {
        core::run_guarded("conseil ask log", [&] { debug(calls, "ask", *failure->log_reason); });
    }
    return outcome;
}

void send_feedback(const ConseilCalls& calls, const nlohmann::ordered_json& exchange_id, int rating)
{
    core::run_guarded("conseil feedback", [&] {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["num_pharma"] = station_of(calls).num_pharma;
        body["exchange_id"] = exchange_id;
        body["rating"] = rating;
        const core::HttpResponse response
            = post(calls, calls.urls.feedback, body, CONSEIL_FEEDBACK_TIMEOUT_S);
        if (response.error != core::HttpErrorKind::None) {
            debug(calls, "feedback", chat_transport_reason(response));
        }
    });
}

nlohmann::ordered_json ticket_printed_body(const nlohmann::ordered_json& resume, const nlohmann::ordered_json& num_pharma,
                                           const nlohmann::ordered_json& exchange_id)
{
    nlohmann::ordered_json body = resume.is_object() ? resume : nlohmann::ordered_json::object();
    body["num_pharma"] = num_pharma;
    body["exchange_id"] = exchange_id;
    return body;
}

void report_ticket_printed(const ConseilCalls& calls, const nlohmann::ordered_json& resume,
                           const nlohmann::ordered_json& exchange_id)
{
    core::run_guarded("conseil ticket-printed", [&] {
        const nlohmann::ordered_json body
            = ticket_printed_body(resume, station_of(calls).num_pharma, exchange_id);
        const core::HttpResponse response
            = post(calls, calls.urls.ticket_printed, body, CONSEIL_TICKET_PRINTED_TIMEOUT_S);
        if (response.error != core::HttpErrorKind::None) {
            debug(calls, "ticket-printed", chat_transport_reason(response));
        }
    });
}

nlohmann::ordered_json consultation_otc_catalogue(const ConseilCalls& calls)
{
    if (!calls.http) {
        throw std::runtime_error("no HTTP client");
    }
    core::HttpRequest request;
    request.method = "GET";
    request.url = calls.urls.catalogue;
    request.query.emplace_back("num_pharma",
                               query_text(station_of(calls).num_pharma));
    request.connect_timeout_seconds = OTC_CATALOGUE_TIMEOUT_S;
    request.read_timeout_seconds = OTC_CATALOGUE_TIMEOUT_S;
    request.body_limit = core::BodyLimit{.max_bytes = OTC_CATALOGUE_MAX_BODY_BYTES, .past = core::BodyLimit::Past::Fail};
    return otc_result(calls.http->send(request));
}

nlohmann::ordered_json fiche_body(const nlohmann::ordered_json& corps, const ConseilStationValues& station)
{
    nlohmann::ordered_json body = corps.is_object() ? corps : nlohmann::ordered_json::object();
    body["num_pharma"] = station.num_pharma;
    body["num_comptoir"] = station.num_comptoir;
    body["operator_code"] = operator_code_json(station.operator_code);
    return body;
}

nlohmann::ordered_json consultation_otc_fiche(const ConseilCalls& calls, const nlohmann::ordered_json& corps)
{
    if (!calls.http) {
        throw std::runtime_error("no HTTP client");
    }
    const nlohmann::ordered_json body = fiche_body(corps, station_of(calls));
    return otc_result(
        post(calls, calls.urls.fiche, body, OTC_FICHE_TIMEOUT_S, OTC_FICHE_MAX_BODY_BYTES));
}

bool conseil_impression_possible(bool has_win32ui, bool ticket_printing_enabled)
{
    return has_win32ui && ticket_printing_enabled;
}

} // namespace velmora::chat
