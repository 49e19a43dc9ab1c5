#pragma once

// What the start-up announcement and the settings poll read of the main server's answer: the settings block
// and the two demands for log files. Every other key is ignored.

#include <string>

#include <nlohmann/json.hpp>

#include "core/http_message.h"

namespace velmora::counter {

struct SettingsAnswer {
    // The `settings_notification` value as it came; null when the answer has none.
    nlohmann::json settings_notification = nullptr;
    // `upload_logs` and `upload_logs_updater`, each read as a served switch (core::switch_value).
    bool upload_logs = false;
    bool upload_logs_updater = false;
};

// Reads an answer object; any other value (null, a list, ...) throws std::runtime_error.
SettingsAnswer read_settings_answer(const nlohmann::json& answer);

// The body of an answer decoded as JSON. Throws std::runtime_error, naming the fault but never quoting the body,
// when it is not JSON.
nlohmann::json decode_answer_body(const std::string& body);

// The text of a transport failure: its kind, then the client's text when there is one.
std::string transport_failure_text(const core::HttpResponse& response);

} // namespace velmora::counter
