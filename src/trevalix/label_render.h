#pragma once

// One posology label drawn as an 8-bit grey image of exactly the layout's printable area (on a continuous roll,
// as tall as its content), with the report of how its texts fitted. The same render prints the label, decides
// whether a posology fits (planning) and estimates the posology characters a label holds.

#include <QImage>

#include <nlohmann/json.hpp>

#include "trevalix/label_records.h"

namespace velmora::trevalix {

struct RenderInfo {
    // Size of the posology as drawn; the largest size when there is none.
    int font_pt = DEFAULT_FONT_PT;
    // The medicine was cut or the posology fitted at no size.
    bool truncated = false;
    bool posologie_truncated = false;
    bool medicament_truncated = false;
    // Posology lines drawn.
    int lines = 0;
    double height_mm = 0.0;
    // Posology characters this label holds under its fixed blocks.
    int max_chars_estimate = 0;

    bool operator==(const RenderInfo&) const = default;
    // The seven fields by name, in order.
    nlohmann::ordered_json to_json() const;
};

struct RenderedLabel {
    QImage image;
    RenderInfo info;
};

RenderedLabel render_label(const LabelSpec& spec, const LabelLayout& layout = LabelLayout{});

} // namespace velmora::trevalix
