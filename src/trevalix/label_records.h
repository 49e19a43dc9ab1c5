#pragma once

// The records of a posology label: its texts (`LabelSpec`), the geometry of its printable area (`LabelLayout`)
// and the workstation's label printer settings (`LabelPrinterSettings`, read from and written to the `label_*`
// keys of the settings file), with the only conversions from millimetres and points to device pixels.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

inline constexpr int DEFAULT_DPI = 203;
inline constexpr double DEFAULT_WIDTH_MM = 44.0;
inline constexpr double DEFAULT_HEIGHT_MM = 17.0;
inline constexpr double DEFAULT_PAD_X_MM = 1.5;
inline constexpr double DEFAULT_MARGIN_MM = 0.3;
inline constexpr int DEFAULT_FONT_PT = 8;
inline constexpr int MAX_POSOLOGIE_LINES_CONTINUOUS = 6;
inline constexpr int MEDICAMENT_MAX_LINES = 2;
inline constexpr double LINE_FACTOR = 1.15;
inline constexpr int BLOCK_GAP_PX = 0;
inline constexpr const char* ELLIPSIS = "…";
inline constexpr int WHITE = 255;
inline constexpr int BLACK = 0;
inline constexpr int MAX_PAGES = 4;

// Millimetres to device pixels, rounded half to even; no lower bound.
int mm_to_px(double mm, int dpi = DEFAULT_DPI);
// Points to device pixels, rounded half to even, at least 1.
int pt_to_px(double pt, int dpi = DEFAULT_DPI);

struct LabelSpec {
    std::string patient{};
    std::string medicament{};
    std::string posologie{};
    std::string pharmacie{};
    std::string telephone{};
    std::string date{};
    // "1/2" on a posology split over labels; printed in the date's place.
    std::string page{};

    bool operator==(const LabelSpec&) const = default;
};

// The layout fields the workstation's settings impose on any geometry.
struct LayoutOverrides {
    double pad_x_mm = DEFAULT_PAD_X_MM;
    double margin_mm = DEFAULT_MARGIN_MM;
    int font_pt_max = DEFAULT_FONT_PT;
    int font_pt_min = DEFAULT_FONT_PT;

    bool operator==(const LayoutOverrides&) const = default;
};

struct LabelSizePx {
    int width = 0;
    // Nothing on a continuous roll.
    std::optional<int> height;

    bool operator==(const LabelSizePx&) const = default;
};

struct LabelLayout {
    double width_mm = DEFAULT_WIDTH_MM;
    // Nothing (or zero) for a continuous roll, as long as its content.
    std::optional<double> height_mm = DEFAULT_HEIGHT_MM;
    int dpi = DEFAULT_DPI;
    double margin_mm = DEFAULT_MARGIN_MM;
    double pad_x_mm = DEFAULT_PAD_X_MM;
    int font_pt_max = DEFAULT_FONT_PT;
    int font_pt_min = DEFAULT_FONT_PT;
    bool show_pharmacie = false;
    bool show_telephone = false;
    bool show_date = true;

    bool operator==(const LabelLayout&) const = default;

    // The geometry of a driver's printable area; a resolution of 0 reads as DEFAULT_DPI. `size_px` gives the
    // pixels back exactly.
    static LabelLayout from_printable(int width_px, int height_px, int dpi = DEFAULT_DPI,
                                      const LayoutOverrides& overrides = {});
    // The default geometry (44 x 17 mm at 203 dpi) with the overrides applied.
    static LabelLayout with_overrides(const LayoutOverrides& overrides);

    LabelSizePx size_px() const;
};

struct LabelPrinterSettings {
    std::string printer_name{};
    bool enabled = true;
    double width_mm = DEFAULT_WIDTH_MM;
    std::optional<double> height_mm = DEFAULT_HEIGHT_MM;
    double pad_x_mm = DEFAULT_PAD_X_MM;
    double margin_mm = DEFAULT_MARGIN_MM;
    int font_pt = DEFAULT_FONT_PT;

    bool operator==(const LabelPrinterSettings&) const = default;

    // Reads the `label_*` keys of the settings file; a value that cannot be read takes its default and one out of
    // bounds is bounded (pad 0-6 mm, margin 0-4 mm, 6-14 pt), each independently. An absent height is a
    // continuous roll.
    static LabelPrinterSettings from_config(const nlohmann::json& cfg);
    // The same, from the mapping keyed by the field names (printer_name, enabled, width_mm, ...).
    static LabelPrinterSettings from_fields(const nlohmann::json& fields);

    // The seven `label_*` keys in their order; a continuous roll is written as the integer 0.
    nlohmann::ordered_json to_config() const;
    // The mapping keyed by the seven field names, in their order.
    nlohmann::ordered_json to_fields() const;
    // Inset, margin and the one font size, bounded again.
    LayoutOverrides overrides() const;
    // The default geometry with `overrides` applied.
    LabelLayout layout() const;
};

// `value` read as a real (or, with `integer`, as an integer numeral), bounded to [lo, hi]; the fallback, not
// bounded, when it cannot be read.
double bounded_setting(const nlohmann::json& value, double fallback, double lo, double hi, bool integer = false);

} // namespace velmora::trevalix
