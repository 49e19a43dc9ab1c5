#pragma once

// The prescription scan's six flags as the server serves them, their nesting (every child needs the parent; the
// shadow-alert flag also turns the alert logic on), the local kill switch VELMORA_TREVALIX (it can only turn the
// feature off on this workstation), and what may be shown under the silent modes.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

inline constexpr const char* ENV_KILL = "VELMORA_TREVALIX";
inline constexpr std::array<const char*, 6> FLAG_KEYS{
    "trevalix_enabled",        "trevalix_alerts_enabled",        "posologie_print_enabled",
    "trevalix_silent_enabled", "trevalix_shadow_alerts_enabled", "trevalix_qr_enabled"};

struct TrevalixFlags {
    bool enabled = false;
    bool alerts = false;
    bool posologie = false;
    bool silent = false;
    bool shadow = false;
    bool qr = false;

    bool operator==(const TrevalixFlags&) const = default;
    // The six flags under FLAG_KEYS, in that order.
    nlohmann::ordered_json to_json() const;
};

struct UiVisible {
    bool alerts = false;
    bool posologie = false;
    bool qr = false;
    bool operator==(const UiVisible&) const = default;
};

// Reads a variable of the environment; nothing when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment, read at each call.
EnvironmentReader process_environment();

// False when VELMORA_TREVALIX, stripped and lower-cased, is "0", "false", "off", "non" or "no".
bool env_allows(const EnvironmentReader& env);
// The served map (loose truth values, missing keys false) with the nesting and the kill switch applied.
TrevalixFlags effective_flags(const nlohmann::json& served, const EnvironmentReader& env);
UiVisible ui_visible(const TrevalixFlags& flags);

// "Temp" under LOCALAPPDATA (or the home folder's AppData\Local) when it is a folder, else the system's
// temporary folder: where RarAzuvuv writes its wph*.pdf.
std::filesystem::path default_watch_dir(const EnvironmentReader& env);
// "Velmora\trevalix\spool" under ProgramData ("C:\ProgramData" when unset).
std::filesystem::path default_spool_dir(const EnvironmentReader& env);

} // namespace velmora::trevalix
