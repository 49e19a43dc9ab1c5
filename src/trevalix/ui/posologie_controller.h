#pragma once

// The controller of the POSOLOGIE tab: owns the edge tab (built at once, hidden until `start`) and the panel
// (built at the first click, then kept and only hidden), refreshes the panel from its services and prints the
// lines it asks for, each request on its own "label-print" worker whose results come back to the GUI thread.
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

namespace velmora::trevalix::ui {

class PosologieController;

struct PosologieControllerOptions {
    ScaleFunction scale{};
    PosologiePalette palette{};
    PosologieServices services{};
    // The host's neighbouring edge tab, or null; the POSOLOGIE tab stands just above it when it is visible.
    std::function<QWidget*()> neighbor_handle_getter{};
    // Opens the label printer's settings from the panel's gear; nothing when empty.
    std::function<void(PosologieController& controller)> open_printer_settings{};
    // Starts one print request's worker; core::start_detached when empty.
    core::DetachedStarter start_worker{};
};

class PosologieController final : public QObject {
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
    nlohmann::json settings() const;
    // The fixed capacity for the settings now; 0 on any failure.
    int capacity() const;
    // The providers handed to the panel, over one settings snapshot each.
    CapacityFunction capacity_provider() const;
    PlanProvider plan_provider() const;
    void refresh_printer_status();
    // After the label settings changed: the printer status, the capacity and the plans follow them.
    void printer_settings_changed();
    // The neighbour's top less the tab's height and s(14), when the neighbour is visible.
    std::optional<long long> default_y() const;

    void print_one(const nlohmann::ordered_json& spec);
    void print_all(const std::vector<nlohmann::ordered_json>& specs);
    void print_many(const std::vector<nlohmann::ordered_json>& specs, bool fermer = false);
    // One finished line, on the GUI thread: marked on its row, logged, counted.
    void on_print_done(const std::string& key, bool ok, const nlohmann::ordered_json& detail);
    // A "Tout imprimer" that printed every line: folds the tab when it is still open.
    void on_print_all_done();

    const QTimer& lecture_timer() const { return lecture_timer_; }

private:
    void event(const std::string& name) const;
    void open_printer_settings();

    const ScaleFunction s_;
    const PosologiePalette pal_;
    const PosologieServices services_;
    const std::function<QWidget*()> neighbor_;
    const std::function<void(PosologieController&)> printer_dialog_;
    const core::DetachedStarter start_worker_;
    std::unique_ptr<PosologieEdgeHandle> handle_;
    std::unique_ptr<PosologiePanel> panel_;
    bool enabled_ = false;
    std::pair<std::string, std::string> last_identity_;
    QTimer lecture_timer_;
};

} // namespace velmora::trevalix::ui
