#pragma once

// The arrows of the styled fields. A drop-down list or a spin box whose style sheet gives it a border draws its
// arrow area with the platform style's frame (a dark L at the arrow's corner) or, once that area is styled, with no
// arrow at all; these rules style the area without a frame and draw the arrows from the program's own images.

#include <QString>

namespace velmora::ui {

// For QComboBox: a frameless drop-down area `width` pixels wide at the right, its down arrow centred.
QString drop_down_arrow_rules(int width);

// For QAbstractSpinBox (QSpinBox, QDoubleSpinBox): frameless step buttons `width` pixels wide at the right, the
// up arrow above the down arrow.
QString spin_arrow_rules(int width);

} // namespace velmora::ui
