#include "trevalix/label_records.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <string_view>

#include "core/ascii.h"
#include "core/values.h"

namespace velmora::trevalix {

namespace {

struct Bounds {
    double lo;
    double hi;
};

constexpr Bounds PAD_BOUNDS{0.0, 6.0};
constexpr Bounds MARGIN_BOUNDS{0.0, 4.0};
constexpr Bounds FONT_BOUNDS{6.0, 14.0};

// An integer numeral with an optional sign, blanks around it allowed; "8.0" and "8,5" are not. Read by hand, not
// through std::regex, which recurses once per character and would overflow the stack on a long setting.
std::optional<long long> integer_numeral(std::string_view text)
{
    text = core::ascii_trim(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> as_real(const nlohmann::json& value, bool integer)
{
    if (!integer) {
        return core::to_float(value);
    }
    if (value.is_string()) {
        const auto numeral = integer_numeral(value.get<std::string>());
        return numeral ? std::optional<double>(static_cast<double>(*numeral)) : std::nullopt;
    }
    if (value.is_number() || value.is_boolean()) {
        const auto whole = core::to_int(value);
        return whole ? std::optional<double>(static_cast<double>(*whole)) : std::nullopt;
    }
    return std::nullopt;
}

const nlohmann::json& member(const nlohmann::json& map, const char* key)
{
    static const nlohmann::json absent;
    if (!map.is_object()) {
        return absent;
    }
    const auto it = map.find(key);
    return it == map.end() ? absent : *it;
}

bool has(const nlohmann::json& map, const char* key)
{
    return map.is_object() && map.contains(key);
}

std::optional<double> height_of(const nlohmann::json& value)
{
    if (value.is_null() || !core::truthy(value) || (value.is_string() && value.get<std::string>() == "0")) {
        return std::nullopt;
    }
    const auto height = core::to_float(value);
    return height && *height > 0.0 ? height : std::nullopt;
}

double width_of(const nlohmann::json& value)
{
    if (!core::truthy(value)) {
        return DEFAULT_WIDTH_MM;
    }
    return core::to_float(value).value_or(DEFAULT_WIDTH_MM);
}

LabelPrinterSettings read(const nlohmann::json& map, const char* name, const char* enabled, const char* width,
                          const char* height, const char* pad, const char* margin, const char* font)
{
    LabelPrinterSettings settings;
    settings.height_mm = height_of(member(map, height));
    settings.width_mm = width_of(member(map, width));
    settings.printer_name = core::py_text_if_truthy(member(map, name));
    settings.enabled = !has(map, enabled) || core::truthy(member(map, enabled));
    const auto read_or = [&](const char* key, double fallback) {
        return has(map, key) ? member(map, key) : nlohmann::json(fallback);
    };
    settings.pad_x_mm =
        bounded_setting(read_or(pad, DEFAULT_PAD_X_MM), DEFAULT_PAD_X_MM, PAD_BOUNDS.lo, PAD_BOUNDS.hi);
    settings.margin_mm =
        bounded_setting(read_or(margin, DEFAULT_MARGIN_MM), DEFAULT_MARGIN_MM, MARGIN_BOUNDS.lo, MARGIN_BOUNDS.hi);
    settings.font_pt = static_cast<int>(bounded_setting(has(map, font) ? member(map, font) : nlohmann::json(DEFAULT_FONT_PT),
                                                        DEFAULT_FONT_PT, FONT_BOUNDS.lo, FONT_BOUNDS.hi, true));
    return settings;
}

} // namespace

int mm_to_px(double mm, int dpi)
{
    return static_cast<int>(core::round_half_even_int(mm / 25.4 * dpi));
}

int pt_to_px(double pt, int dpi)
{
    return std::max(1, static_cast<int>(core::round_half_even_int(pt / 72.0 * dpi)));
}

LabelLayout LabelLayout::from_printable(int width_px, int height_px, int dpi, const LayoutOverrides& overrides)
{
    LabelLayout layout = with_overrides(overrides);
    layout.dpi = dpi == 0 ? DEFAULT_DPI : dpi;
    layout.width_mm = static_cast<double>(width_px) / layout.dpi * 25.4;
    layout.height_mm = static_cast<double>(height_px) / layout.dpi * 25.4;
    return layout;
}

LabelLayout LabelLayout::with_overrides(const LayoutOverrides& overrides)
{
    LabelLayout layout;
    layout.pad_x_mm = overrides.pad_x_mm;
    layout.margin_mm = overrides.margin_mm;
    layout.font_pt_max = overrides.font_pt_max;
    layout.font_pt_min = overrides.font_pt_min;
    return layout;
}

LabelSizePx LabelLayout::size_px() const
{
    LabelSizePx size{mm_to_px(width_mm, dpi), std::nullopt};
    if (height_mm && *height_mm != 0.0) {
        size.height = mm_to_px(*height_mm, dpi);
    }
    return size;
}

double bounded_setting(const nlohmann::json& value, double fallback, double lo, double hi, bool integer)
{
    const auto read_value = as_real(value, integer);
    if (!read_value) {
        return fallback;
    }
    return core::clamp_value(*read_value, lo, hi);
}

LabelPrinterSettings LabelPrinterSettings::from_config(const nlohmann::json& cfg)
{
    return read(cfg, "label_printer_name", "label_printing_enabled", "label_media_width_mm", "label_media_height_mm",
                "label_pad_x_mm", "label_margin_mm", "label_font_pt");
}

LabelPrinterSettings LabelPrinterSettings::from_fields(const nlohmann::json& fields)
{
    return read(fields, "printer_name", "enabled", "width_mm", "height_mm", "pad_x_mm", "margin_mm", "font_pt");
}

nlohmann::ordered_json LabelPrinterSettings::to_config() const
{
    nlohmann::ordered_json map;
    map["label_printer_name"] = printer_name;
    map["label_printing_enabled"] = enabled;
    map["label_media_width_mm"] = width_mm;
    map["label_media_height_mm"] =
        height_mm && *height_mm != 0.0 ? nlohmann::ordered_json(*height_mm) : nlohmann::ordered_json(0);
    map["label_pad_x_mm"] = pad_x_mm;
    map["label_margin_mm"] = margin_mm;
    map["label_font_pt"] = font_pt;
    return map;
}

nlohmann::ordered_json LabelPrinterSettings::to_fields() const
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

LayoutOverrides LabelPrinterSettings::overrides() const
{
    const int font = std::clamp(font_pt, static_cast<int>(FONT_BOUNDS.lo), static_cast<int>(FONT_BOUNDS.hi));
    return {core::clamp_value(pad_x_mm, PAD_BOUNDS.lo, PAD_BOUNDS.hi),
            core::clamp_value(margin_mm, MARGIN_BOUNDS.lo, MARGIN_BOUNDS.hi), font, font};
}

LabelLayout LabelPrinterSettings::layout() const
{
    return LabelLayout::with_overrides(overrides());
}

} // namespace velmora::trevalix
