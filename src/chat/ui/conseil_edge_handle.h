#pragma once

// The vertical "CONSEIL" tab against the right screen edge, above RarAzuvuv. Semi-transparent at rest and never
// taking the focus, so typing in RarAzuvuv is never interrupted. A left click (a press that never travelled more
// than 4 pixels vertically) emits `clicked`; a longer vertical drag moves the tab and remembers its height in the
// settings file. A red badge tells that an answer arrived while the panel was folded. GUI thread only.

#include <functional>
#include <optional>

#include <QRect>
#include <QWidget>

#include "chat/ui/conseil_palette.h"
#include "ui/shell/edge_tab.h"

namespace velmora::ui {

struct ConseilEdgeHandleOptions {
    // Empty: sizes unscaled.
    ChatScale scale{};
    // The saved height (`conseil_handle_y`): nothing when none is saved; a failure counts as none.
    std::function<std::optional<long long>()> load_y{};
    // Saves the height after a drag; any failure is ignored.
    std::function<void(int y)> save_y{};
    // The primary screen's available geometry. Empty: the primary screen's.
    std::function<QRect()> available_geometry{};
};

class ConseilEdgeHandle : public EdgeTab {
    Q_OBJECT

public:
    static constexpr int W = 24;
    static constexpr int H = 133;

    explicit ConseilEdgeHandle(ConseilEdgeHandleOptions options = {}, QWidget* parent = nullptr);

    // Against the right edge of the available area, at the saved height, else `default_y`, else centred; then
    // shown without activation.
    void show_on_edge(std::optional<int> default_y = std::nullopt);

private:
    const std::function<std::optional<long long>()> _load_y;
};

} // namespace velmora::ui
