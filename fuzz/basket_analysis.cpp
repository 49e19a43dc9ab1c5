// The main server's answer to a basket analysis, read as the analysis worker reads it. Properties:
// - reading throws nothing but BasketAnswerError, the refusal of a served value that cannot be read;
// - an answer with advice shows one display payload whose display time lies within 5..90 s and whose forced
//   print delay lies within 5..120 s, whose texts and lists come from the answer (or are the defaults), and which
//   carries the eligibilities frozen at the send as they were; the idle delay it sets lies within 3..15 s and
//   the display time it sets is the payload's;
// - an answer without advice gives the same bounded delays for the eligibilities-only window.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "counter/basket/basket_analysis.h"

namespace {

using nlohmann::json;
namespace counter = velmora::counter;

class RecordingHub final : public counter::HubSignals {
public:
    void show_flow(const nlohmann::ordered_json& payload) override { flows.push_back(payload); }
    void show_eligibilities_only(const std::string&, const json&, bool, int) override {}
    void show_eligibility_notif(const json&, const json&) override {}
    void show_substitution_notif(const json&) override {}
    void apply_font_scale(double) override {}

    std::vector<nlohmann::ordered_json> flows;
};

// The value under `key` when present and not empty, as the reader takes it.
json served_or(const json& parent, const char* key, json fallback)
{
    return counter::value_or(parent, key, std::move(fallback));
}

void check_answer_with_advice(const json& answer, const json& eligibilities)
{
    using velmora::fuzz::check;
    RecordingHub hub;
    std::optional<double> idle;
    std::optional<json> display;
    const counter::AnswerSettingsSinks sinks{
        .set_analysis_idle_seconds = [&](double seconds) { idle = seconds; },
        .apply_eligibility_timeout = [](const json&) {},
        .set_notif_display_seconds = [&](const json& seconds) { display = seconds; },
    };
    counter::process_ordonnance_and_notify(hub, answer, eligibilities, sinks);
    check(hub.flows.size() == 1, "an answer with advice shows one payload");
    const nlohmann::ordered_json& payload = hub.flows.front();
    const long long time_notif = payload.at("time_notif").get<long long>();
    check(time_notif >= counter::TIME_NOTIF_MIN && time_notif <= counter::TIME_NOTIF_MAX,
          "the display time lies within its bounds");
    const long long delay = payload.at("force_print_delay_seconds").get<long long>();
    check(delay >= counter::FORCE_PRINT_DELAY_MIN && delay <= counter::FORCE_PRINT_DELAY_MAX,
          "the forced print delay lies within its bounds");
    check(display && *display == json(time_notif), "the display time set is the payload's");
    if (idle) {
        check(*idle >= counter::ANALYSIS_IDLE_SECONDS_MIN && *idle <= counter::ANALYSIS_IDLE_SECONDS_MAX,
              "the idle delay set lies within its bounds");
    }

    const json notification = counter::map_or_empty(answer, "notification");
    const json advice = counter::map_or_empty(answer, "ordonnance_conseil");
    check(json(payload.at("conseil_gratuit")) == served_or(notification, "conseil_gratuit", ""),
          "the free advice is the answer's");
    check(json(payload.at("sales_phrase")) == served_or(notification, "sales_phrase", ""),
          "the sales phrase is the answer's");
    check(json(payload.at("all_gratuit")) == counter::list_or_empty(advice, "conseils_gratuit"),
          "the free advice list is the answer's");
    check(json(payload.at("all_payant")) == counter::list_or_empty(advice, "conseils_payant"),
          "the paid advice list is the answer's");
    check(json(payload.at("eligibilities")) == eligibilities, "the eligibilities pass as they were frozen");
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const json eligibilities = input.flag() ? json::array({{{"category", "ACCOMP_AVK"}, {"label", "AVK"}}})
                                            : json::array();
    const json answer = velmora::core::parse_json(input.rest());
    if (!answer.is_object()) {
        return 0;
    }
    try {
        const json notification = counter::map_or_empty(answer, "notification");
        if (counter::answer_has_content(notification)) {
            check_answer_with_advice(answer, eligibilities);
            return 0;
        }
        const json settings = counter::map_or_empty(answer, "settings_notification");
        (void)counter::show_selection_window(settings);
        (void)counter::force_print_switch(settings);
        const long long delay = counter::force_print_delay_seconds(settings);
        check(delay >= counter::FORCE_PRINT_DELAY_MIN && delay <= counter::FORCE_PRINT_DELAY_MAX,
              "the forced print delay lies within its bounds");
    } catch (const counter::BasketAnswerError&) {
        // A served value that cannot be read: the worker logs it and ends the basket.
    }
    return 0;
}
