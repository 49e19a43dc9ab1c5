#pragma once

// The ENTRETIEN tab: a narrow vertical tab on the right edge of the primary screen's available area, above the
// pharmacy software. It never takes the focus and is never activated; half transparent at rest, opaque under
// the mouse. A click (a left press released without a vertical travel of more than 4 pixels) emits clicked;
// a drag moves it along the edge and hands its new top to the saving function at the release. GUI thread
// only; nothing it runs lets an exception reach the event loop.

#include <functional>
#include <optional>

#include <QWidget>

#include "entretien/scale.h"
#include "ui/shell/edge_tab.h"

namespace velmora::entretien {

class EntretienEdgeHandle : public ui::EdgeTab {
    Q_OBJECT

public:
    static constexpr int W = 24;  // width before scaling
    static constexpr int H = 150; // height before scaling

    // Receives the tab's new top (screen coordinates) at the end of each drag; what it throws is swallowed.
    using SaveY = std::function<void(int)>;

    // Without `scale` sizes are used unscaled; without `save_y` drags last for the run only. Not shown yet.
    explicit EntretienEdgeHandle(Scale scale = {}, SaveY save_y = {}, QWidget* parent = nullptr);

    // Places the tab against the right edge of the primary screen's available area, its top at `default_y`
    // (truncated, kept inside the area) or vertically centred without one, and shows it without activating it.
    void show_on_edge(std::optional<double> default_y = std::nullopt);
};

} // namespace velmora::entretien
