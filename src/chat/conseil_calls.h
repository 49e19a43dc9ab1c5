#pragma once

// The advice assistant's exchanges with the main server: the question (the whole conversation goes with each
// one, the server keeps none), the answer feedback, the printed-ticket report, the OTC consultation's catalogue
// and advice sheet, and the test that says whether the workstation may offer a customer ticket. Every call runs
// on a worker thread through the program's HTTP client, whose hook adds the workstation token and forbids
// redirects; bodies are JSON objects with their keys in the order the server reads them.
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

#include "chat/chat_post.h"
#include "core/http.h"

namespace velmora::chat {

// Time-outs in seconds, each bounding the connection and every wait for data.
inline constexpr double CONSEIL_ASK_TIMEOUT_S = 150.0;
inline constexpr double CONSEIL_FEEDBACK_TIMEOUT_S = 10.0;
inline constexpr double CONSEIL_TICKET_PRINTED_TIMEOUT_S = 10.0;
inline constexpr double OTC_CATALOGUE_TIMEOUT_S = 30.0;
inline constexpr double OTC_FICHE_TIMEOUT_S = 60.0;

// The most bytes of each answer read from the server: the transfer ends once a body passes its bound (the
// question then fails as unavailable, an OTC call throws as on a transport failure).
inline constexpr std::size_t CONSEIL_ASK_MAX_BODY_BYTES = 1024 * 1024;
inline constexpr std::size_t OTC_CATALOGUE_MAX_BODY_BYTES = 8 * 1024 * 1024;
inline constexpr std::size_t OTC_FICHE_MAX_BODY_BYTES = 2 * 1024 * 1024;

inline constexpr const char* CONSEIL_TIMEOUT_MESSAGE = "Le Conseil met trop de temps à répondre. Réessayez.";
inline constexpr const char* CONSEIL_UNAVAILABLE_MESSAGE = "Service indisponible. Vérifiez la connexion.";

// The five addresses (Endpoints' para_assistant_* and consultation_otc_*).
struct ConseilUrls {
    std::string ask{};
    std::string feedback{};
    std::string ticket_printed{};
    std::string catalogue{};
    std::string fiche{};
};

// The station values a call carries, read when the call runs.
using ConseilStationValues = ChatStationValues;

// What a worker needs; copied into each one.
struct ConseilCalls {
    std::shared_ptr<const core::HttpClient> http{};
    ConseilUrls urls{};
    std::function<ConseilStationValues()> station{};
    // Debug lines of failed calls; none when empty.
    std::shared_ptr<spdlog::logger> log{};
};

// A usable answer: the text (empty when the server gave none), the exchange id and the ticket block (each null
// when absent).
struct ConseilAnswer {
    std::string answer{};
    nlohmann::ordered_json exchange_id = nullptr;
    nlohmann::ordered_json ticket = nullptr;

    bool operator==(const ConseilAnswer&) const = default;
};
// A failed question: the text shown to the pharmacist, and the reason logged at debug level (none: not logged).
struct ConseilFailure {
    std::string message{};
    std::optional<std::string> log_reason{};

    bool operator==(const ConseilFailure&) const = default;
};
using ConseilOutcome = std::variant<ConseilAnswer, ConseilFailure>;

// The outcome of the question's HTTP exchange: success needs a status below 400 and `status` "success"; a
// time-out, a body that is not a JSON object or a transport failure give their fixed texts.
ConseilOutcome read_question_answer(const core::HttpResponse& response);

// Posts the question with the conversation before it; never throws. A failure with a reason is logged
// "[CONSEIL] ask error: <reason>" at debug level.
ConseilOutcome ask_question(const ConseilCalls& calls, const std::string& question,
                            const nlohmann::ordered_json& history);

// One rating (1, -1, or 0 when withdrawn) of an answer or sheet; the answer is not read; never throws.
void send_feedback(const ConseilCalls& calls, const nlohmann::ordered_json& exchange_id, int rating);

// The summary's keys in their order, then num_pharma and exchange_id (a summary key of either name keeps its
// place with the new value).
nlohmann::ordered_json ticket_printed_body(const nlohmann::ordered_json& resume, const nlohmann::ordered_json& num_pharma,
                                           const nlohmann::ordered_json& exchange_id);
// Tells the server which products and options were printed, never any text; never throws.
void report_ticket_printed(const ConseilCalls& calls, const nlohmann::ordered_json& resume,
                           const nlohmann::ordered_json& exchange_id);

// The OTC catalogue and advice sheet: the parsed body whatever the status; an empty body gives
// {"status": "error", "message": "Erreur serveur (<code>)"}. A transport failure or a body that is not JSON
// throws std::runtime_error (the consultation page shows its own error).
nlohmann::ordered_json consultation_otc_catalogue(const ConseilCalls& calls);
nlohmann::ordered_json consultation_otc_fiche(const ConseilCalls& calls, const nlohmann::ordered_json& corps);
// `corps` with num_pharma, num_comptoir and operator_code set in that order (existing keys keep their place).
nlohmann::ordered_json fiche_body(const nlohmann::ordered_json& corps, const ConseilStationValues& station);

// Whether a customer ticket may be offered: the printer device context is there and ticket printing is on.
bool conseil_impression_possible(bool has_win32ui, bool ticket_printing_enabled);

} // namespace velmora::chat
