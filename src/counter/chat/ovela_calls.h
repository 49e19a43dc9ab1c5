#pragma once

// The assistant's exchanges with the main server: the question, which carries the whole conversation before it
// (the server keeps none), and the thumbs rating of an answer. Both run on a worker thread through the program's
// HTTP client, whose hook adds the workstation token and forbids redirects; bodies are JSON objects with their
// keys in the order the server reads them.
//
// No log line carries a question, an answer or a body: failures are told by their kind only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/http.h"

namespace velmora::counter {

// Time-outs in seconds, each bounding the connection and every wait for data.
inline constexpr double OVELA_ASK_TIMEOUT_S = 60.0;
inline constexpr double OVELA_FEEDBACK_TIMEOUT_S = 10.0;

// The most bytes of the question's answer read from the server (the transfer ends past it), and the most bytes of
// its text kept for display and for the conversation; a longer text is cut and ends with OVELA_CUT_MARK.
inline constexpr std::size_t OVELA_ASK_MAX_BODY_BYTES = 1024 * 1024;
inline constexpr std::size_t OVELA_ANSWER_MAX_BYTES = 32 * 1024;
inline constexpr const char* OVELA_CUT_MARK = "\n\n[\u2026] (r\u00e9ponse tronqu\u00e9e)";

inline constexpr const char* OVELA_TIMEOUT_MESSAGE = "Ovela met trop de temps \u00e0 r\u00e9pondre. R\u00e9essayez.";
inline constexpr const char* OVELA_UNAVAILABLE_MESSAGE = "Service indisponible. V\u00e9rifiez la connexion.";

// The station values a call carries, read when the call runs on its worker. The operator goes by his code only,
// never a name; nothing when none is known (sent as null).
struct OvelaStationValues {
    nlohmann::ordered_json num_pharma = "";
    nlohmann::ordered_json num_comptoir = 9;
    nlohmann::ordered_json pharmacy_id = "";
    std::optional<long long> operator_code{};
};

// What a worker needs; copied into each one.
struct OvelaCalls {
    std::shared_ptr<const core::HttpClient> http{};
    std::string ask_url{};
    std::string feedback_url{};
    std::function<OvelaStationValues()> station{};
    // Debug lines of failed calls; none when empty.
    std::shared_ptr<spdlog::logger> log{};
    double ask_timeout_s = OVELA_ASK_TIMEOUT_S;
    double feedback_timeout_s = OVELA_FEEDBACK_TIMEOUT_S;
};

// A usable answer: the text ("" when the server gave none), the cited sources (always a list) and the exchange
// id (null when absent).
struct OvelaAnswer {
    std::string answer{};
    nlohmann::ordered_json sources = nlohmann::ordered_json::array();
    nlohmann::ordered_json exchange_id = nullptr;

    bool operator==(const OvelaAnswer&) const = default;
};
// A failed question: the text shown to the pharmacist, and the reason logged at debug level (none: not logged).
struct OvelaFailure {
    std::string message{};
    std::optional<std::string> log_reason{};

    bool operator==(const OvelaFailure&) const = default;
};
using OvelaOutcome = std::variant<OvelaAnswer, OvelaFailure>;

// {num_pharma, num_comptoir, pharmacy_id, question, history, operator_code} in this order.
nlohmann::ordered_json ovela_question_body(const OvelaStationValues& station, const std::string& question,
                                           const nlohmann::ordered_json& history);

// The outcome of the question's HTTP exchange: success needs a status below 400 and `status` "success"; a
// failure shows the server's `message`, else "Erreur serveur (<status>)"; a time-out, a body that is not a JSON
// object or a transport failure (a body over OVELA_ASK_MAX_BODY_BYTES included) give their fixed texts.
// `sources` that is not a list counts as none; an answer text over OVELA_ANSWER_MAX_BYTES keeps its first bytes
// (whole characters) followed by OVELA_CUT_MARK.
OvelaOutcome read_ovela_answer(const core::HttpResponse& response);

// Posts the question with the conversation before it; never throws. A failure with a reason is logged
// "[OVELA] ask error: <reason>" at debug level.
OvelaOutcome ask_ovela(const OvelaCalls& calls, const std::string& question, const nlohmann::ordered_json& history);

// {num_pharma, exchange_id, rating} in this order.
nlohmann::ordered_json ovela_feedback_body(const nlohmann::ordered_json& num_pharma,
                                           const nlohmann::ordered_json& exchange_id, int rating);

// One rating (1, -1, or 0 when withdrawn) of an answer; the server's answer is not read; never throws. A failure
// is logged "[OVELA] feedback error: <reason>" at debug level.
void send_ovela_feedback(const OvelaCalls& calls, const nlohmann::ordered_json& exchange_id, int rating);

// "Erreur serveur (<status>)".
std::string ovela_server_error_text(long status);

} // namespace velmora::counter
