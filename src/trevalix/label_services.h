#pragma once

// The label-printer settings the POSOLOGIE tab prints with: the settings stored on the workstation (with their
// clamps, and the defaults when they cannot be read), the rendering overrides they give, and the label printers
// among the installed ones. `LabelPrintServices` serves them to the tab.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

struct LabelSettings {
    std::string printer_name{};
    bool enabled = true;
    double width_mm = 44.0;
    std::optional<double> height_mm = 17.0;
    double pad_x_mm = 1.5;
    double margin_mm = 0.3;
    int font_pt = 8;

    bool operator==(const LabelSettings&) const = default;
    // printer_name, enabled, width_mm, height_mm, pad_x_mm, margin_mm, font_pt.
    nlohmann::ordered_json to_json() const;
};

// The stored `label_*` keys as `LabelPrinterSettings::from_config` reads them: pad 0-6 mm, margin 0-4 mm and
// 6-14 pt bounded, each unreadable value at its default, an absent or zero height a continuous roll.
LabelSettings label_settings_from_config(const nlohmann::json& stored);

// `_label_settings`: the host's stored settings, or the defaults when the loader fails or gives what cannot be
// read.
LabelSettings load_label_settings(const std::function<nlohmann::json()>& load_config);

// pad_x_mm (0-6, 1.5 when not a number), margin_mm (0-4, 0.3), font_pt_max and font_pt_min (6-14, 8).
nlohmann::ordered_json label_overrides(const nlohmann::json& settings);

// The names whose case-folded text holds "brother td-2", "td-2125", "td-2120", "td-2130", "td-2135" or
// "brother td", in their order.
std::vector<std::string> detect_label_printers(const std::vector<std::string>& names);

} // namespace velmora::trevalix
