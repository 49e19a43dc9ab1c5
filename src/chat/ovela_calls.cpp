#include "chat/ovela_calls.h"

#include <stdexcept>

#include "core/exception_barrier.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/values.h"

namespace velmora::chat {

namespace {

core::HttpResponse post(const OvelaCalls& calls, const std::string& url, const nlohmann::ordered_json& body,
                        double timeout, std::optional<std::size_t> max_body_bytes = std::nullopt)
{
    return post_chat_json(calls.http, url, body, timeout, max_body_bytes);
}

std::string capped_answer(const std::string& text)
{
    if (text.size() <= OVELA_ANSWER_MAX_BYTES) {
        return text;
    }
    return std::string(core::utf8_prefix(text, OVELA_ANSWER_MAX_BYTES)) + OVELA_CUT_MARK;
}

void debug(const OvelaCalls& calls, const char* what, const std::string& reason)
{
    log_chat_failure(calls.log, "OVELA", what, reason);
}

OvelaFailure unavailable(std::string reason)
{
    return OvelaFailure{OVELA_UNAVAILABLE_MESSAGE, std::move(reason)};
}

} // namespace

OvelaOutcome read_ovela_answer(const core::HttpResponse& response)
{
    if (response.error == core::HttpErrorKind::Timeout) {
        return OvelaFailure{OVELA_TIMEOUT_MESSAGE, std::nullopt};
    }
    if (response.error != core::HttpErrorKind::None) {
        return unavailable(chat_transport_reason(response));
    }
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (!response.body.empty()) {
        core::JsonReadError why;
        data = core::parse_ordered_json(response.body, &why);
        if (data.is_discarded()) {
            return unavailable("answer is not JSON: " + core::json_error_text(why));
        }
        if (!data.is_object()) {
            return unavailable("answer is not a JSON object");
        }
    }
    const auto status = data.find("status");
    const bool success = response.status < 400 && status != data.end() && status->is_string()
                         && status->get<std::string>() == "success";
    if (!success) {
        std::string message = core::py_text_if_truthy(data, "message");
        if (message.empty()) {
            message = server_error_text(response.status);
        }
        return OvelaFailure{std::move(message), std::nullopt};
    }
    OvelaAnswer answer;
    answer.answer = capped_answer(core::py_text_if_truthy(data, "answer"));
    const auto sources = data.find("sources");
    if (sources != data.end() && sources->is_array()) {
        answer.sources = *sources;
    }
    const auto exchange_id = data.find("exchange_id");
    if (exchange_id != data.end()) {
        answer.exchange_id = *exchange_id;
    }
    return answer;
}

OvelaOutcome ask_ovela(const OvelaCalls& calls, const std::string& question, const nlohmann::ordered_json& history)
{
    OvelaOutcome outcome = OvelaFailure{OVELA_UNAVAILABLE_MESSAGE, std::nullopt};
    const std::optional<std::string> failure = core::failure_text_of([&] {
        const OvelaStationValues station = calls.station ? calls.station() : OvelaStationValues{};
        const nlohmann::ordered_json body = chat_question_body(station, question, history);
        outcome = read_ovela_answer(post(calls, calls.ask_url, body, calls.ask_timeout_s, OVELA_ASK_MAX_BODY_BYTES));
    });
    if (failure) {
        outcome = unavailable(*failure);
    }
    if (const auto* failed = std::get_if<OvelaFailure>(&outcome); failed != nullptr && failed->log_reason) {
        debug(calls, "ask", *failed->log_reason);
    }
    return outcome;
}

nlohmann::ordered_json ovela_feedback_body(const nlohmann::ordered_json& num_pharma,
                                           const nlohmann::ordered_json& exchange_id, int rating)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["num_pharma"] = num_pharma;
    body["exchange_id"] = exchange_id;
    body["rating"] = rating;
    return body;
}

void send_ovela_feedback(const OvelaCalls& calls, const nlohmann::ordered_json& exchange_id, int rating)
{
    const std::optional<std::string> failure = core::failure_text_of([&] {
        const OvelaStationValues station = calls.station ? calls.station() : OvelaStationValues{};
        const core::HttpResponse response = post(
            calls, calls.feedback_url, ovela_feedback_body(station.num_pharma, exchange_id, rating),
            calls.feedback_timeout_s);
        if (response.error != core::HttpErrorKind::None) {
            throw std::runtime_error(chat_transport_reason(response));
        }
    });
    if (failure) {
        debug(calls, "feedback", *failure);
    }
}

} // namespace velmora::chat
