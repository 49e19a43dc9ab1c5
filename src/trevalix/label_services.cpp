#include "trevalix/label_services.h"

#include <algorithm>

#include <QString>

#include "core/unicode_text.h"
#include "core/values.h"

namespace velmora::trevalix {

namespace {

const nlohmann::json& entry(const nlohmann::json& settings, const char* key)
{
    return core::member_or_null(settings, key);
}

bool present(const nlohmann::json& settings, const char* key)
{
    return settings.is_object() && settings.contains(key);
}

} // namespace

nlohmann::ordered_json LabelSettings::to_json() const
{
    nlohmann::ordered_json map;
    map["printer_name"] = printer_name;
    map["enabled"] = enabled;
    map["width_mm"] = width_mm;
    map["height_mm"] = height_mm ? nlohmann::ordered_json(*height_mm) : nlohmann::ordered_json();
    map["pad_x_mm"] = pad_x_mm;
    map["margin_mm"] = margin_mm;
    map["font_pt"] = font_pt;
    return map;
}

LabelSettings label_settings_from_config(const nlohmann::json& stored)
{
    LabelSettings settings;
    if (!stored.is_object()) {
        return settings;
    }
    if (const auto it = stored.find("label_printer_name"); it != stored.end() && it->is_string()) {
        settings.printer_name = it->get<std::string>();
    }
    if (const auto it = stored.find("label_printing_enabled"); it != stored.end() && it->is_boolean()) {
        settings.enabled = it->get<bool>();
    }
    settings.width_mm = core::clamp_float_or(entry(stored, "label_media_width_mm"), 19.0, 63.0, settings.width_mm);
    if (present(stored, "label_media_height_mm")) {
        const auto height = core::to_float(entry(stored, "label_media_height_mm"));
        settings.height_mm = height ? std::optional<double>(core::clamp_value(*height, 10.0, 200.0)) : std::nullopt;
    }
    settings.pad_x_mm = core::clamp_float_or(entry(stored, "label_pad_x_mm"), 0.0, 6.0, settings.pad_x_mm);
    settings.margin_mm = core::clamp_float_or(entry(stored, "label_margin_mm"), 0.0, 4.0, settings.margin_mm);
    settings.font_pt = static_cast<int>(core::clamp_int_or(entry(stored, "label_font_pt"), 6, 14, settings.font_pt));
    return settings;
}

LabelSettings load_label_settings(const std::function<nlohmann::json()>& load_config)
{
    try {
        const nlohmann::json stored = load_config ? load_config() : nlohmann::json::object();
        return label_settings_from_config(stored.is_null() ? nlohmann::json::object() : stored);
    } catch (...) {
        return {};
    }
}

nlohmann::ordered_json label_overrides(const nlohmann::json& settings)
{
    const double pad = core::clamp_float_or(entry(settings, "pad_x_mm"), 0.0, 6.0, 1.5);
    const double margin = core::clamp_float_or(entry(settings, "margin_mm"), 0.0, 4.0, 0.3);
    const auto font = static_cast<int>(core::clamp_int_or(entry(settings, "font_pt"), 6, 14, 8));
    nlohmann::ordered_json overrides;
    overrides["pad_x_mm"] = pad;
    overrides["margin_mm"] = margin;
    overrides["font_pt_max"] = font;
    overrides["font_pt_min"] = font;
    return overrides;
}

std::vector<std::string> installed_printers(const std::function<std::vector<std::string>()>& list_printers)
{
    return list_printers ? list_printers() : std::vector<std::string>{};
}

std::vector<std::string> detect_label_printers(const std::vector<std::string>& names)
{
    static const char* const KEYWORDS[] = {"brother td-2", "td-2125", "td-2120", "td-2130", "td-2135", "brother td"};
    std::vector<std::string> found;
    for (const auto& name : names) {
        const QString folded = core::qstring(name).toCaseFolded();
        if (std::any_of(std::begin(KEYWORDS), std::end(KEYWORDS),
                        [&](const char* keyword) { return folded.contains(QLatin1String(keyword)); })) {
            found.push_back(name);
        }
    }
    return found;
}

} // namespace velmora::trevalix
