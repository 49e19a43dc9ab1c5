/*
 * Turns a main server answer into typed values in two steps: decode_answer_body() parses the text,
 * then read_settings_answer() picks the keys it needs. Both throw std::runtime_error on unusable
 * input; transport_failure_text() covers the case where the exchange itself failed.
 */
#include "counter/station/settings_answer.h"

#include <stdexcept>

#include "core/json_read.h"
#include "core/values.h"

namespace velmora::counter {

SettingsAnswer read_settings_answer(const nlohmann::json& answer)
{
    if (!answer.is_object()) {
        throw std::runtime_error("answer is not a JSON object");
    }
    SettingsAnswer read;
    // A missing key keeps the null default, so it reads the same as an explicit null.
    if (const auto found = answer.find("settings_notification"); found != answer.end()) {
        read.settings_notification = *found;
    }
    read.upload_logs = core::switch_value(core::member_or_null(answer, "upload_logs"));
    read.upload_logs_updater = core::switch_value(core::member_or_null(answer, "upload_logs_updater"));
    return read;
}

nlohmann::json decode_answer_body(const std::string& body)
{
    core::JsonReadError error;
    nlohmann::json value = core::parse_json(body, &error);
    if (value.is_discarded()) {
        throw std::runtime_error("answer is not JSON (" + core::json_error_text(error) + ")");
    }
    return value;
}

std::string transport_failure_text(const core::HttpResponse& response)
{
    std::string text(core::to_string(response.error));
    // Without a client text the kind stands alone, with no trailing colon.
    if (!response.error_text.empty()) {
        text += ": " + response.error_text;
    }
    return text;
}

} // namespace velmora::counter
