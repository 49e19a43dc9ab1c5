#pragma once

// Per-counter switches served by the main server: whole modules cut on this counter only (eligibilities,
// scan-time substitution notices, scan-time interview proposals), and the interview types switched on, which
// decide whether the interview handle is shown on the screen edge.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::counter {

inline constexpr std::string_view MODULE_ELIGIBILITES = "eligibilites";
inline constexpr std::string_view MODULE_SUBSTITUTIONS = "substitutions";
inline constexpr std::string_view MODULE_ENTRETIENS = "entretiens";

// Trigger categories of scan-time notifications with their own rule.
inline constexpr std::string_view TRIGGER_CATEGORY_COUPON = "nifty";
inline constexpr std::string_view TRIGGER_CATEGORY_PREGNANCY = "entretien_femme_enceinte";

// Module name -> on. An absent name is on; only false cuts a module.
using ModuleMap = std::map<std::string, bool, std::less<>>;

struct InterviewSwitches {
    bool entretien_enabled = true;         // opioid interview, "opioid_interview_enabled"
    bool femme_enceinte_enabled = true;    // pregnant-woman interview, "pregnancy_interview_enabled"
    bool orthese_genou_enabled = false;    // knee brace, "orthese_genou_enabled"
    bool mad_enabled = false;              // "mad_enabled"
    // Accompaniment key -> on, "accompaniment_interviews_enabled".
    std::map<std::string, bool, std::less<>> accompaniment_interviews_enabled{
        {"avk", true}, {"aod", true}, {"asthme", true}, {"anticancer", true}};

    bool operator==(const InterviewSwitches&) const = default;
};

// False only when the map holds `mod` with the value false.
bool module_poste(const ModuleMap& modules, std::string_view mod);

// The module a scan-time trigger belongs to, from its category (absent counts as the empty text; exact
// comparison): none for a coupon, "entretiens" for the pregnant-woman proposal, "substitutions" otherwise.
std::optional<std::string> module_du_declencheur(std::string_view trigger_category);

// Whether a scan-time notification of that trigger category may be shown on this counter.
bool declencheur_autorise(const ModuleMap& modules, std::string_view trigger_category);

// Whether at least one interview type is on.
bool any_entretien_visible(const InterviewSwitches& switches);

// The switches carried by a served "modules" value: {text of each key: its value through the loose-boolean
// coercion (core::as_bool; its plain truth when the coercion has no word for it)} when it is a JSON object, nothing
// otherwise (null, a list, absent, ...).
std::optional<ModuleMap> served_modules(const nlohmann::json& value);

// The text of the log line: the sorted names switched off in list form ("['eligibilites']"), or "aucun".
std::string modules_coupes_text(const ModuleMap& modules);

// The switches of this counter, shared by the settings applier, the monitoring loop and the scan-log reader.
// Thread-safe; the maps are replaced whole and readers get copies. Every module is on at start, and the
// interview switches have their start values.
class ModuleSwitches {
public:
    ModuleSwitches() = default;
    ModuleSwitches(const ModuleSwitches&) = delete;
    ModuleSwitches& operator=(const ModuleSwitches&) = delete;

    ModuleMap modules() const;
    // Applies a served "modules" value: when it is an object whose switches differ from the current ones,
    // replaces them and logs "[SETTINGS] modules coupés sur ce comptoir = ..."; anything else changes nothing.
    // Answers whether the switches changed.
    bool apply_modules(const nlohmann::json& value);

    bool module_poste(std::string_view mod) const;
    bool declencheur_autorise(std::string_view trigger_category) const;

    InterviewSwitches interviews() const;
    void set_interviews(InterviewSwitches switches);
    bool any_entretien_visible() const;

private:
    mutable std::mutex mutex_;
    ModuleMap modules_{};
    InterviewSwitches interviews_{};
};

} // namespace velmora::counter
