#include "trevalix/label_services.h"

#include "core/values.h"
#include "trevalix/label_device.h"
#include "trevalix/label_records.h"

namespace velmora::trevalix {

namespace {

const nlohmann::json& entry(const nlohmann::json& settings, const char* key)
{
    return core::member_or_null(settings, key);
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
    const LabelPrinterSettings read = LabelPrinterSettings::from_config(stored);
    return {read.printer_name, read.enabled, read.width_mm, read.height_mm, read.pad_x_mm, read.margin_mm,
            read.font_pt};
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

std::vector<std::string> detect_label_printers(const std::vector<std::string>& names)
{
    return label_printers_among(names);
}

} // namespace velmora::trevalix
