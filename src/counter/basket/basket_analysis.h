#pragma once

// The basket analysis exchange with the main server: the request body, the reading of the answer, the
// settings that an answer with advice applies to the running station, and the display payload handed to the
// hub. Everything here is a pure function of its inputs except the holder of the idle delay and
// process_ordonnance_and_notify, which writes through the sinks it is given.
//
// Reading rules of served values: a number is a JSON number, a boolean (1 or 0) or a text holding a decimal
// number with a point; an integer is a JSON number (fraction dropped), a boolean or a text holding an integer.
// Anything else is refused with BasketAnswerError.

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "counter/ticket/printing_default.h"
#include "counter/model/current_operator.h"
#include "counter/basket/hub_signals.h"
#include "counter/basket/main_server_reports.h"

namespace velmora::counter {

inline constexpr const char* ORDONNANCE_CONSEIL_PATH = "/chat/api/ordonnance-conseil/";
inline constexpr double BASKET_ANALYSIS_CONNECT_TIMEOUT_S = 20.0;
inline constexpr double BASKET_ANALYSIS_READ_TIMEOUT_S = 20.0;

inline constexpr double ANALYSIS_IDLE_SECONDS_DEFAULT = 7.0;
inline constexpr double ANALYSIS_IDLE_SECONDS_MIN = 3.0;
inline constexpr double ANALYSIS_IDLE_SECONDS_MAX = 15.0;
inline constexpr long long SAME_BASKET_PURGE_TTL_DEFAULT = 300;

inline constexpr long long TIME_NOTIF_DEFAULT = 30;
inline constexpr long long TIME_NOTIF_MIN = 5;
inline constexpr long long TIME_NOTIF_MAX = 90;
inline constexpr long long FORCE_PRINT_DELAY_DEFAULT = 30;
inline constexpr long long FORCE_PRINT_DELAY_MIN = 5;
inline constexpr long long FORCE_PRINT_DELAY_MAX = 120;

// A served value that cannot be read as the answer requires.
class BasketAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The short idle delay of a basket (seconds), written by the settings poll and by analysis answers, read at
// each arming of the idle timer. Thread-safe; always within 3.0..15.0.
class AnalysisIdleSeconds {
public:
    AnalysisIdleSeconds() = default;
    AnalysisIdleSeconds(const AnalysisIdleSeconds&) = delete;
    AnalysisIdleSeconds& operator=(const AnalysisIdleSeconds&) = delete;

    double get() const;
    // Stores the value bounded to 3.0..15.0; a value that is not a number changes nothing.
    void set(double seconds);

private:
    mutable std::mutex mutex_;
    double seconds_ = ANALYSIS_IDLE_SECONDS_DEFAULT;
};

// The station values a send reads at the moment of use.
struct BasketStation {
    StationIdentity identity{};
    // The main server's base address followed by ORDONNANCE_CONSEIL_PATH.
    std::string ordonnance_api_url{};
    // Seconds during which a basket identical to the last analysed one is purged.
    long long same_basket_purge_ttl = SAME_BASKET_PURGE_TTL_DEFAULT;
    bool ticket_printing_enabled = TICKET_PRINTING_ENABLED_DEFAULT;
};

// ---- reading served values ------------------------------------------------------------------------------

double read_number(const nlohmann::json& value);
long long read_integer(const nlohmann::json& value);

// The map under `key`: an empty object when absent or empty; BasketAnswerError when it is something else.
nlohmann::json map_or_empty(const nlohmann::json& parent, std::string_view key);
// The list under `key`: an empty array when absent or empty; BasketAnswerError when it is something else.
nlohmann::json list_or_empty(const nlohmann::json& parent, std::string_view key);
// The value under `key` when present and not empty, else `fallback`.
nlohmann::json value_or(const nlohmann::json& parent, std::string_view key, nlohmann::json fallback);

// ---- the request ----------------------------------------------------------------------------------------

// pharmacy_id, num_pharma, num_comptoir, all_products (= batch), cip (its last code), trigger, then
// operator_code and operator_wpl_id (null when unknown) only when the operator has a code. `batch` must not be
// empty.
nlohmann::ordered_json basket_request_body(const StationIdentity& station, const std::vector<std::string>& batch,
                                           std::string_view trigger, const CurrentOperator& current_operator);

// ---- the answer -----------------------------------------------------------------------------------------

// A notification with a non-empty conseil_gratuit or recommendation.
bool answer_has_content(const nlohmann::json& notification);

// The settings block's time_display when non-empty, else the notification's time_notif when non-empty, else
// 30; read as an integer and bounded to 5..90.
long long display_time_seconds(const nlohmann::json& settings, const nlohmann::json& notification);
// The settings block's force_print_enabled read as a served switch (core::switch_value); off when missing.
bool force_print_switch(const nlohmann::json& settings);
// The settings block's force_print_delay_seconds when non-empty, else 30; read as an integer, bounded to 5..120.
long long force_print_delay_seconds(const nlohmann::json& settings);
// The settings block's show_selection_window read as a served switch (core::switch_value); on when missing.
bool show_selection_window(const nlohmann::json& settings);

// The map emitted with showFlow for an answer with content and the eligibilities frozen at the send (keys in
// the order the hub documents). Applies no setting.
nlohmann::ordered_json display_payload(const nlohmann::json& data, const nlohmann::json& eligibilities);

// Where an answer with advice writes the settings it carries.
struct AnswerSettingsSinks {
    std::function<void(double seconds)> set_analysis_idle_seconds{};
    // Applies eligibility_timeout_seconds of the settings block; its result is not used.
    std::function<void(const nlohmann::json& settings)> apply_eligibility_timeout{};
    // The bubble's and the card's display time in seconds.
    std::function<void(const nlohmann::json& seconds)> set_notif_display_seconds{};
};

// Applies the settings subset of an answer with advice (idle delay, eligibility time-out, display time, font
// scale) and emits the display payload on showFlow. Throws when a value it needs cannot be read; what was
// applied before stays applied. An unreadable font_scale alone is skipped.
void process_ordonnance_and_notify(HubSignals& ui, const nlohmann::json& data, const nlohmann::json& eligibilities,
                                   const AnswerSettingsSinks& sinks);

} // namespace velmora::counter
