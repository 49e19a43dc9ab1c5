#pragma once

// The application-wide Qt style sheet: the looks of the object names "Card", "GreenCard", "BlueCard",
// "SectionTitle", "HeaderTitle", "Like", "Dislike" and "ClosePill", flat rounded push buttons and round
// check-box indicators. Colours come from the palette C; sizes are scaled by the font scale.

#include <QString>

namespace velmora::ui {

// Built afresh at each call for `font_scale` (no cache). Apply it with QApplication::setStyleSheet on the GUI
// thread only.
QString qt_stylesheet(double font_scale);

} // namespace velmora::ui
