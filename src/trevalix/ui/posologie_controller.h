#pragma once

// The controller of the POSOLOGIE tab: owns the edge tab (built at once, hidden until `start`) and the panel
// (built at the first click, then kept and only hidden), refreshes the panel from its services, and hands what the
// panel asks to print and its gear button to its printing side (`PosologiePrinting`), which it serves as the tab.
// Knows nothing of settings files, printers or the sale beyond the callables it is handed. GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "core/threads.h"
#include "trevalix/posologie_services.h"
#include "trevalix/ui/posologie_edge_handle.h"
#include "trevalix/ui/posologie_panel.h"
#include "trevalix/ui/posologie_printing.h"

namespace velmora::trevalix::ui {

struct PosologieControllerOptions {
    ScaleFunction scale{};
    PosologiePalette palette{};
    PosologieServices services{};
    // The host's neighbouring edge tab, or null; the POSOLOGIE tab stands just above it when it is visible.
    std::function<QWidget*()> neighbor_handle_getter{};
    // Starts one print request's worker; core::run_detached when empty.
    core::DetachedStarter start_worker{};
    // Runs the label printer dialog of the gear modally; exec() when empty.
    std::function<void(LabelPrinterDialog& dialog)> run_printer_dialog{};
};

class PosologieController final : public QObject, public PosologiePrintTab {
    Q_OBJECT

public:
    static constexpr int LECTURE_REFRESH_MS = 5000;

    explicit PosologieController(PosologieControllerOptions options, QObject* parent = nullptr);
    ~PosologieController() override;

    void start();
    void hide();
    PosologieEdgeHandle* handle() const { return handle_.get(); }
    // The panel, null before the first opening.
    PosologiePanel* panel() const { return panel_.get(); }
    bool enabled() const { return enabled_; }

    // The handle's click: folds a visible panel, else opens it (building it the first time), refreshed.
    void toggle_panel();
    // Re-reads identity and lines into the panel; `notify` shows the badge while the panel is folded.
    void refresh(bool force_identity = false, bool notify = false);
    // New patient or end of sale: forgets the identity, empties and hides the panel, clears the badge.
    void reset();

    // The label settings now (a copy; empty when the provider fails or gives nothing).
    nlohmann::json settings() const override;
    // The fixed capacity for the settings now; 0 on any failure.
    int capacity() const;
    // The providers handed to the panel, over one settings snapshot each.
    CapacityFunction capacity_provider() const;
    PlanProvider plan_provider() const;
    void refresh_printer_status() override;
    // The neighbour's top less the tab's height and s(14), when the neighbour is visible.
    std::optional<long long> default_y() const;

    const QTimer& lecture_timer() const { return lecture_timer_; }

    // ---- the tab as its printing side acts on it ----
    void mark_printed(const std::string& key, bool ok) override;
    bool panel_visible() const override;
    void fold_panel() override;
    void set_badge(bool on) override;
    // New capacity and plan providers over the settings now, after the label settings changed.
    void refresh_previews() override;
    QWidget* dialog_parent() override;

private:
    void event(const std::string& name) const;

    const ScaleFunction s_;
    const PosologiePalette pal_;
    const PosologieServices services_;
    const std::function<QWidget*()> neighbor_;
    std::unique_ptr<PosologieEdgeHandle> handle_;
    std::unique_ptr<PosologiePrinting> printing_;
    std::unique_ptr<PosologiePanel> panel_;
    bool enabled_ = false;
    std::pair<std::string, std::string> last_identity_;
    QTimer lecture_timer_;
};

} // namespace velmora::trevalix::ui
