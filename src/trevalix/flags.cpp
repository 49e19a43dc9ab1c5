#include "trevalix/flags.h"

#include <QString>

#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/folders.h"

namespace velmora::trevalix {

namespace {

bool loosely_true(const nlohmann::json& flags, const char* key)
{
    return flags.is_object() && core::truthy(core::member_or_null(flags, key));
}

std::string non_empty(const EnvironmentReader& env, const char* name)
{
    const auto value = env ? env(name) : std::nullopt;
    return value.value_or("");
}

} // namespace

nlohmann::ordered_json TrevalixFlags::to_json() const
{
    nlohmann::ordered_json map;
    const std::array<bool, 6> values{enabled, alerts, posologie, silent, shadow, qr};
    for (std::size_t i = 0; i < FLAG_KEYS.size(); ++i) {
        map[FLAG_KEYS[i]] = values[i];
    }
    return map;
}

EnvironmentReader process_environment()
{
    return platform::process_environment();
}

bool env_allows(const EnvironmentReader& env)
{
    const QString value = core::python_trimmed(core::qstring(non_empty(env, ENV_KILL))).toLower();
    for (const char* off : {"0", "false", "off", "non", "no"}) {
        if (value == QLatin1String(off)) {
            return false;
        }
    }
    return true;
}

TrevalixFlags effective_flags(const nlohmann::json& served, const EnvironmentReader& env)
{
    if (!env_allows(env)) {
        return {};
    }
    const bool parent = loosely_true(served, "trevalix_enabled");
    const bool shadow = parent && loosely_true(served, "trevalix_shadow_alerts_enabled");
    return {.enabled = parent,
            .alerts = parent && (loosely_true(served, "trevalix_alerts_enabled") || shadow),
            .posologie = parent && loosely_true(served, "posologie_print_enabled"),
            .silent = parent && loosely_true(served, "trevalix_silent_enabled"),
            .shadow = shadow,
            .qr = parent && loosely_true(served, "trevalix_qr_enabled")};
}

UiVisible ui_visible(const TrevalixFlags& flags)
{
    return {.alerts = flags.alerts && !flags.silent && !flags.shadow,
            .posologie = flags.posologie && !flags.silent,
            .qr = flags.qr};
}

std::filesystem::path default_watch_dir(const EnvironmentReader& env)
{
    std::filesystem::path base = core::path_from_utf8(non_empty(env, "LOCALAPPDATA"));
    if (base.empty()) {
        base = core::path_from_utf8(non_empty(env, "HOME")) / "AppData" / "Local";
    }
    const std::filesystem::path temp = base / "Temp";
    std::error_code error;
    if (std::filesystem::is_directory(temp, error)) {
        return temp;
    }
    return std::filesystem::temp_directory_path(error);
}

std::filesystem::path default_spool_dir(const EnvironmentReader& env)
{
    std::string base = non_empty(env, "ProgramData");
    if (base.empty()) {
        base = "C:\\ProgramData";
    }
    return core::path_from_utf8(base) / "Velmora" / "trevalix" / "spool";
}

} // namespace velmora::trevalix
