#include "counter/basket/basket_analysis.h"

#include <cmath>
#include <utility>

#include <QRegularExpression>
#include <QString>

#include "core/values.h"
#include "ticket_printer/model.h"

namespace velmora::counter {

using nlohmann::json;

namespace {

std::string kind_of(const json& value)
{
    return value.type_name();
}

bool is_integer_text(const std::string& text)
{
    static const QRegularExpression integer_re(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    return integer_re.match(QString::fromStdString(text)).hasMatch();
}

} // namespace

double AnalysisIdleSeconds::get() const
{
    const std::lock_guard guard(mutex_);
    return seconds_;
}

void AnalysisIdleSeconds::set(double seconds)
{
    if (std::isnan(seconds)) {
        return;
    }
    const std::lock_guard guard(mutex_);
    seconds_ = core::clamp_value(seconds, ANALYSIS_IDLE_SECONDS_MIN, ANALYSIS_IDLE_SECONDS_MAX);
}

double read_number(const json& value)
{
    if (value.is_boolean() || value.is_number() || value.is_string()) {
        if (const auto number = core::to_float(value)) {
            return *number;
        }
    }
    throw BasketAnswerError("not a number: " + value.dump() + " (" + kind_of(value) + ")");
}

long long read_integer(const json& value)
{
    std::optional<long long> number;
    if (value.is_boolean() || value.is_number()) {
        number = core::to_int(value);
    } else if (value.is_string() && is_integer_text(value.get<std::string>())) {
        number = core::to_int(value);
    }
    if (!number) {
        throw BasketAnswerError("not an integer: " + value.dump() + " (" + kind_of(value) + ")");
    }
    return *number;
}

json map_or_empty(const json& parent, std::string_view key)
{
    const json found = value_or(parent, key, json::object());
    if (!found.is_object()) {
        throw BasketAnswerError(std::string(key) + " is not a map (" + kind_of(found) + ")");
    }
    return found;
}

json list_or_empty(const json& parent, std::string_view key)
{
    const json found = value_or(parent, key, json::array());
    if (!found.is_array()) {
        throw BasketAnswerError(std::string(key) + " is not a list (" + kind_of(found) + ")");
    }
    return found;
}

json value_or(const json& parent, std::string_view key, json fallback)
{
    if (!parent.is_object()) {
        return fallback;
    }
    const auto it = parent.find(key);
    if (it == parent.end() || !core::truthy(*it)) {
        return fallback;
    }
    return *it;
}

nlohmann::ordered_json basket_request_body(const StationIdentity& station, const std::vector<std::string>& batch,
                                           std::string_view trigger, const CurrentOperator& current_operator)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["pharmacy_id"] = station.pharmacy_id;
    body["num_pharma"] = station.num_pharma;
    body["num_comptoir"] = station.num_comptoir;
    body["all_products"] = batch;
    body["cip"] = batch.empty() ? std::string() : batch.back();
    body["trigger"] = std::string(trigger);
    if (current_operator.code) {
        body["operator_code"] = *current_operator.code;
        body["operator_wpl_id"] = current_operator.wpl_id.value_or(json());
    }
    return body;
}

bool answer_has_content(const json& notification)
{
    return core::truthy(value_or(notification, "conseil_gratuit", json()))
        || core::truthy(value_or(notification, "recommendation", json()));
}

long long display_time_seconds(const json& settings, const json& notification)
{
    json served = value_or(settings, "time_display", json());
    if (served.is_null()) {
        served = value_or(notification, "time_notif", TIME_NOTIF_DEFAULT);
    }
    return core::clamp_value(read_integer(served), TIME_NOTIF_MIN, TIME_NOTIF_MAX);
}

bool force_print_switch(const json& settings)
{
    return core::switch_value(core::member_or_null(settings, "force_print_enabled"));
}

long long force_print_delay_seconds(const json& settings)
{
    const json served = value_or(settings, "force_print_delay_seconds", FORCE_PRINT_DELAY_DEFAULT);
    return core::clamp_value(read_integer(served), FORCE_PRINT_DELAY_MIN, FORCE_PRINT_DELAY_MAX);
}

bool show_selection_window(const json& settings)
{
    const auto it = settings.is_object() ? settings.find("show_selection_window") : settings.end();
    return !settings.is_object() || it == settings.end() || core::switch_value(*it);
}

nlohmann::ordered_json display_payload(const json& data, const json& eligibilities)
{
    const json notification = map_or_empty(data, "notification");
    const json ordonnance_conseil = map_or_empty(data, "ordonnance_conseil");
    const json all_gratuit = list_or_empty(ordonnance_conseil, "conseils_gratuit");
    const json all_payant = list_or_empty(ordonnance_conseil, "conseils_payant");
    const json settings = map_or_empty(data, "settings_notification");

    std::optional<std::string> context;
    if (!all_gratuit.empty()) {
        context = ticket_printer::conseil_contexte(all_gratuit.front());
    }
    const auto member = [](const json& parent, const char* key) {
        const auto it = parent.find(key);
        return it == parent.end() ? json() : *it;
    };

    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["ordonnance_id"] = nlohmann::ordered_json(member(data, "ordonnance_id"));
    payload["conseil_gratuit"] = nlohmann::ordered_json(value_or(notification, "conseil_gratuit", ""));
    payload["conseil_gratuit_context"] = context ? nlohmann::ordered_json(*context) : nlohmann::ordered_json();
    payload["recommendation"] = nlohmann::ordered_json(member(notification, "recommendation"));
    payload["sales_phrase"] = nlohmann::ordered_json(value_or(notification, "sales_phrase", ""));
    payload["all_gratuit"] = nlohmann::ordered_json(all_gratuit);
    payload["all_payant"] = nlohmann::ordered_json(all_payant);
    payload["time_notif"] = display_time_seconds(settings, notification);
    payload["show_selection_window"] = show_selection_window(settings);
    payload["force_print_enabled"] = force_print_switch(settings);
    payload["force_print_delay_seconds"] = force_print_delay_seconds(settings);
    payload["eligibilities"] =
        eligibilities.is_array() ? nlohmann::ordered_json(eligibilities) : nlohmann::ordered_json::array();
    return payload;
}

void process_ordonnance_and_notify(HubSignals& ui, const json& data, const json& eligibilities,
                                   const AnswerSettingsSinks& sinks)
{
    const json notification = map_or_empty(data, "notification");
    const json ordonnance_conseil = map_or_empty(data, "ordonnance_conseil");
    list_or_empty(ordonnance_conseil, "conseils_gratuit");
    list_or_empty(ordonnance_conseil, "conseils_payant");
    const json settings = map_or_empty(data, "settings_notification");

    if (const auto it = settings.find("analysis_idle_seconds"); it != settings.end() && !it->is_null()) {
        const double seconds = read_number(*it);
        if (sinks.set_analysis_idle_seconds) {
            sinks.set_analysis_idle_seconds(
                core::clamp_value(seconds, ANALYSIS_IDLE_SECONDS_MIN, ANALYSIS_IDLE_SECONDS_MAX));
        }
    }
    if (sinks.apply_eligibility_timeout) {
        sinks.apply_eligibility_timeout(settings);
    }
    const long long display_seconds = display_time_seconds(settings, notification);
    if (sinks.set_notif_display_seconds) {
        sinks.set_notif_display_seconds(display_seconds);
    }
    if (const auto it = settings.find("font_scale"); it != settings.end() && !it->is_null()) {
        std::optional<double> scale;
        try {
            scale = read_number(*it);
        } catch (const BasketAnswerError&) {
            // An unreadable scale changes nothing; the card still shows.
        }
        if (scale) {
            ui.apply_font_scale(*scale);
        }
    }
    ui.show_flow(display_payload(data, eligibilities));
}

} // namespace velmora::counter
