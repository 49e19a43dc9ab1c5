#include "trevalix/label_services.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include "core/unicode_text.h"

namespace velmora::trevalix {

namespace {

std::optional<double> number_of(const nlohmann::json& settings, const char* key)
{
    if (!settings.is_object()) {
        return std::nullopt;
    }
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number() || it->is_boolean()) {
        return std::nullopt;
    }
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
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
    if (const auto width = number_of(stored, "label_media_width_mm")) {
        settings.width_mm = std::clamp(*width, 19.0, 63.0);
    }
    if (const auto it = stored.find("label_media_height_mm"); it != stored.end()) {
        const auto height = number_of(stored, "label_media_height_mm");
        settings.height_mm = height ? std::optional<double>(std::clamp(*height, 10.0, 200.0)) : std::nullopt;
    }
    if (const auto pad = number_of(stored, "label_pad_x_mm")) {
        settings.pad_x_mm = std::clamp(*pad, 0.0, 6.0);
    }
    if (const auto margin = number_of(stored, "label_margin_mm")) {
        settings.margin_mm = std::clamp(*margin, 0.0, 4.0);
    }
    if (const auto font = number_of(stored, "label_font_pt")) {
        settings.font_pt = static_cast<int>(std::clamp(std::round(*font), 6.0, 14.0));
    }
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
    const double pad = std::clamp(number_of(settings, "pad_x_mm").value_or(1.5), 0.0, 6.0);
    const double margin = std::clamp(number_of(settings, "margin_mm").value_or(0.3), 0.0, 4.0);
    const int font = static_cast<int>(std::clamp(std::round(number_of(settings, "font_pt").value_or(8.0)), 6.0, 14.0));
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
