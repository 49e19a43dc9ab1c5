#pragma once

// How a line's posology will come out on its label, as the counter under the posology shows it, and the look of
// the line's print button. Pure: the row recomputes them at every change.

#include <optional>

#include <QString>

#include <nlohmann/json.hpp>

#include "trevalix/ui/posologie_style.h"
#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

struct CounterDisplay {
    QString text;
    // The palette key of the counter's colour; none leaves the counter's style as it was.
    std::optional<QString> colour_key;
    // Whether "Abréger" is offered.
    bool abreger = false;
};

// The counter for `n` typed characters: from the label plan when it is a non-empty map (tier, pages, capacity,
// posologie), else from the label capacity (0 = unknown).
CounterDisplay counter_display(int n, const nlohmann::json& plan, int capacity);

// The counter's style sheet in the colour of `colour_key`.
QString counter_style(const ScaleFunction& scale, const PosologiePalette& palette, const QString& colour_key);

// The print button's style sheet: filled when the line is printable, a dashed ghost otherwise.
QString print_button_style(bool printable, const ScaleFunction& scale, const PosologiePalette& palette);

} // namespace velmora::trevalix::ui
