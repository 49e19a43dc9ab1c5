// The main server's answer to the start-up announcement and to the settings poll, read and its settings block
// applied to a fresh running state. Properties:
// - a body that is not JSON, or an answer that is not an object, is refused with a fixed text that quotes
//   nothing of the body;
// - the answer's log demands are its two keys read as every served switch is (" " and "off" off), and the block
//   read is the answer's as it came;
// - applying the block never throws with the program's own operations behind it, and leaves every tunable
//   within its bounds: the idle delay 3..15 s, the eligibility read time-out 4..60 s, the font scale
//   0.7..1.2, the bubble's display time 5..90 s, the check-up follow-up days 1..400 and 1..730.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/clock.h"
#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "infra/tls_client.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/station/endpoints.h"
#include "counter/station/settings_answer.h"
#include "counter/station/settings_block.h"

namespace {

using nlohmann::json;
namespace counter = velmora::counter;

const velmora::fuzz::ScratchFolder scratch("settings_answer");

class SilentSignals final : public counter::SettingsBlockSignals {
public:
    void ovela_visibility_changed(bool) override {}
    void conseil_visibility_changed(bool) override {}
    void entretien_visibility_changed(bool) override {}
    void trevalix_flags_changed(const nlohmann::ordered_json&) override {}
};

bool is_fixed_refusal(const std::string& reason)
{
    if (reason == "answer is not a JSON object") {
        return true;
    }
    if (!reason.starts_with("answer is not JSON (") || !reason.ends_with(")")) {
        return false;
    }
    for (const char c : reason) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                             c == '(' || c == ')';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

void apply_to_fresh_state(const json& block, bool with_hub)
{
    using velmora::fuzz::check;
    counter::StationStart start;
    counter::StationState state(start, counter::make_endpoints("https://main.test", "https://hds.test"));
    counter::MoovCareGlue moovcare{{.start_detached = [](std::string, std::function<void()>) {}}};
    velmora::infra::TlsClient tls{std::make_shared<velmora::core::ManualClock>(), scratch.path() / "tls_pins.json"};
    counter::SettingsBlockTargets targets{
        .state = state,
        .moovcare = moovcare,
        .tls = &tls,
        .renewal = counter::RenewalSwitch{.set_actif = [](bool) {}, .ecoute_douchette = [] {}},
        .noter_poll_reussi = [](const nlohmann::ordered_json&) {},
    };
    SilentSignals hub;
    counter::apply_settings_notification(block, targets, with_hub ? &hub : nullptr);

    const double idle = state.analysis_idle().get();
    check(idle >= counter::ANALYSIS_IDLE_SECONDS_MIN && idle <= counter::ANALYSIS_IDLE_SECONDS_MAX,
          "the idle delay lies within its bounds");
    const double timeout = state.eligibility_timeout().seconds();
    check(timeout == counter::ELIGIBILITY_READ_TIMEOUT_DEFAULT || (timeout >= 4.0 && timeout <= 60.0),
          "the eligibility read time-out lies within its bounds");
    const double scale = state.display().font_scale();
    check(scale >= 0.7 && scale <= 1.2, "the font scale lies within its bounds");
    const int display_ms = state.display().notif_display_ms();
    check(display_ms >= 5000 && display_ms <= 90000, "the bubble's display time lies within its bounds");
    const long long days = state.checkup().followup_days();
    const long long block_days = state.checkup().followup_block_days();
    check(days >= counter::BILAN_FOLLOWUP_DAYS_MIN && days <= counter::BILAN_FOLLOWUP_DAYS_MAX,
          "the follow-up days lie within their bounds");
    check(block_days >= counter::BILAN_FOLLOWUP_BLOCK_DAYS_MIN && block_days <= counter::BILAN_FOLLOWUP_BLOCK_DAYS_MAX,
          "the follow-up block days lie within their bounds");
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const bool with_hub = input.flag();
    const std::string body(input.rest());

    counter::SettingsAnswer read;
    try {
        read = counter::read_settings_answer(counter::decode_answer_body(body));
    } catch (const std::runtime_error& refusal) {
        check(is_fixed_refusal(refusal.what()), "a refusal quotes nothing of the body");
        return 0;
    }
    const json answer = velmora::core::parse_json(body);
    check(read.settings_notification == velmora::core::member_or_null(answer, "settings_notification"),
          "the block read is the answer's");
    check(read.upload_logs == velmora::core::switch_value(velmora::core::member_or_null(answer, "upload_logs"))
              && read.upload_logs_updater
                  == velmora::core::switch_value(velmora::core::member_or_null(answer, "upload_logs_updater")),
          "the log demands are their keys read as served switches");
    apply_to_fresh_state(read.settings_notification, with_hub);
    return 0;
}
