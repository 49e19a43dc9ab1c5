#pragma once

// The prescription-scan controller as a side panel of the counter program: built once on the GUI thread with the
// program's services, joined to the hub as its prescription-scan controller, and set as the target of the
// counter's contact points (boxes, identities, departures, delivery control). Its destructor, at shutdown, stops
// the feature with the upload spool purged.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/program_objects.h"
#include "app/side_panels.h"
#include "counter/bridges/trevalix_contact.h"
#include "trevalix/controller.h"
#include "trevalix/ui/screen_widgets.h"

namespace velmora::app {

// Forwards the counter's contact points to the controller's thread side; holds it by shared ownership.
class TrevalixTargetAdapter final : public counter::TrevalixTarget {
public:
    explicit TrevalixTargetAdapter(std::shared_ptr<trevalix::TrevalixCore> core);

    void observe(const std::string& cip, const std::optional<std::string>& nom) override;
    void on_identity(const std::string& nom, const std::string& prenom, const std::optional<std::string>& label,
                     const std::optional<std::chrono::year_month_day>& dob) override;
    void on_identity_reset(const std::string& reason) override;
    void on_f7() override;

private:
    const std::shared_ptr<trevalix::TrevalixCore> core_;
};

// The hub's prescription-scan controller over the package's controller and its screen.
class TrevalixSidePanel final : public ui::PrescriptionScanController {
public:
    TrevalixSidePanel(trevalix::TrevalixOptions options, trevalix::ui::ScaleFunction scale,
                      trevalix::ui::PosologieHostWidgets posologie = {});
    ~TrevalixSidePanel() override;

    void apply_flags(const nlohmann::json& flags) override;
    void restack_qr() override;

    trevalix::TrevalixController& controller() { return *controller_; }
    // The POSOLOGIE edge tab, for the keep-alive; null when the tab was not built.
    QWidget* posologie_handle() const { return screen_->posologie_handle(); }
    // The POSOLOGIE tab's controller; null when the tab was not built.
    trevalix::ui::PosologieController* posologie() const { return screen_->posologie(); }

private:
    std::shared_ptr<trevalix::ui::ScreenWidgets> screen_;
    std::unique_ptr<trevalix::TrevalixController> controller_;
};

// The controller's options over the program's objects: the station's pharmacy number, the health-data server's
// address and key, the spool under the data folder and the watched "Temp" of the local application data, the
// statistics and silent-alert reports of the contact object, the hub's top-right floor,
// the watchers and desk of this machine. `objects` and `hub` must outlive the controller.
trevalix::TrevalixOptions trevalix_options(ProgramObjects& objects, ui::UiController* hub);

// What the POSOLOGIE tab needs of the program: the label services' host (label_print_host), the label settings'
// writer, the ticket branding and the tab's stored position. `config` must outlive the controller.
trevalix::PosologieHost posologie_host(settings::ConfigStore& config, trevalix::LabelSettingsSaver save_label_settings,
                                       std::shared_ptr<const core::Clock> clock);

// The factory handed to the side panels: builds the controller and sets it as the contact points' target; the
// POSOLOGIE tab stands above its neighbour and joins the keep-alive.
std::function<SidePanel<ui::PrescriptionScanController>(const SidePanelContext&)>
trevalix_side_panel_factory(ProgramObjects& objects);

} // namespace velmora::app
