#pragma once
// The controllers that own a tab on the right screen edge (assistant chat, interviews, advice chat,
// prescription scan), joined to the GUI hub and shown when their switch is on, and the keep-alive that keeps
// their tabs on top. Everything a controller needs of the program is handed over as small callables that read
// the running state when they are called, so a settings block applied later takes effect at the next call.
//
// A controller whose package is not part of this build is simply absent: its tab is none in every getter and
// nothing waits for it.
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QWidget>
#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "counter/station/station_state.h"
#include "settings/config_util.h"
#include "trevalix/label_dialog_services.h"
#include "ui/hub/handle_keepalive.h"
#include "ui/hub/ui_controller.h"
#include "ui/shell/hub_controllers.h"

namespace velmora::app {

// The edge tab of a controller: its window, or null when it has none (yet).
using HandleGetter = std::function<QWidget*()>;

// ---- the providers, each reading the running state at the call --------------------------------------------

// `_orthese_genou_url` while the knee-orthosis entry is on, else "".
std::string orthese_genou_url_provider(const counter::StationState& state);
// `_mad_url` while the home-care entry is on, else "".
std::string mad_url_provider(const counter::StationState& state);
// Whether the interview of that kind is offered: an accompaniment kind by its own switch (true when the map has
// none for it), then "femme_enceinte", "mad", "orthese_genou", and the opioid interview for any other kind.
bool interview_enabled(const counter::StationState& state, const std::string& kind);

// The tab when the getter gives one that is visible, else null.
QWidget* visible_handle(const HandleGetter& getter);
// The advice tab's neighbour: the interview tab when visible, else the assistant tab when visible, else null.
QWidget* conseil_neighbor(const HandleGetter& entretien, const HandleGetter& ovela);
// The POSOLOGIE tab's neighbour: the advice tab when visible, else the advice tab's neighbour.
QWidget* posologie_neighbor(const HandleGetter& conseil, const std::function<QWidget*()>& conseil_neighbor_getter);
// The keep-alive's list: exactly four entries (assistant, interview, advice, POSOLOGIE), null where absent.
std::vector<QWidget*> handle_list(const HandleGetter& ovela, const HandleGetter& entretien, const HandleGetter& conseil,
                                  const HandleGetter& posologie);
// The label printer settings of a map handed by the prescription-scan controller: each of the seven settings
// taken from the entry of the same name. A missing entry leaves the stored setting unchanged, except the height:
// none is stored (a continuous roll).
settings::LabelPrinterUpdate label_settings_update(const nlohmann::json& values);
// The label-settings writer handed to the prescription-scan controller: stores label_settings_update(values);
// why the settings file does not hold them (none when it does; the store logs it too). A value that cannot be
// converted throws.
std::error_code save_label_settings(settings::ConfigStore& config, const nlohmann::json& values);

// ---- the controllers ----------------------------------------------------------------------------------------

template <class Controller>
struct SidePanel {
    // Shared so that the hub can observe it (weakly) without outliving it in a dangling pointer.
    std::shared_ptr<Controller> controller{};
    HandleGetter handle{};
};

// What the providers hand a controller's factory; valid for the life of the program.
struct SidePanelContext {
    counter::StationState* state = nullptr;
    ui::UiController* hub = nullptr;
    settings::ConfigStore* config = nullptr;
    HandleGetter ovela_handle{};
    HandleGetter entretien_handle{};
    std::function<QWidget*()> conseil_neighbor{};
    std::function<QWidget*()> posologie_neighbor{};
    // The station tools a panel header offers: opens "Réglages du poste" (GUI thread); empty when unavailable.
    std::function<void()> open_poste_settings{};
    // The interview controller's opening of a point-of-care test panel, for the OTC consultation; false while
    // there is no interview controller.
    std::function<bool(const std::string& outil)> ouvrir_trod{};
    // The label-settings writer (save_label_settings on the program's settings).
    trevalix::LabelSettingsSaver save_label_settings {};
};

// The station tools the program hands to every panel factory.
struct SidePanelTools {
    std::function<void()> open_poste_settings{};
};

// The factories of the packages this build holds; an empty factory is a package not built in.
struct SidePanelFactories {
    std::function<SidePanel<ui::EdgeHandleController>(const SidePanelContext&)> ovela{};
    std::function<SidePanel<ui::InterviewTabController>(const SidePanelContext&)> entretien{};
    std::function<SidePanel<ui::EdgeHandleController>(const SidePanelContext&)> conseil{};
    // The controller and its POSOLOGIE tab; may throw (the program then goes on without it).
    std::function<SidePanel<ui::PrescriptionScanController>(const SidePanelContext&)> trevalix{};
};

// The controllers and the keep-alive, created once on the GUI thread and kept for the life of the program.
struct SidePanels {
    SidePanel<ui::EdgeHandleController> ovela{};
    SidePanel<ui::InterviewTabController> entretien{};
    SidePanel<ui::EdgeHandleController> conseil{};
    SidePanel<ui::PrescriptionScanController> trevalix{};
    std::unique_ptr<ui::HandleKeepAlive> handle_keepalive{};
};

// Creates the controllers this build holds, joins them to the hub, shows each tab whose switch is on, then
// starts the keep-alive over the four tabs. Only the prescription-scan controller is guarded: its failure is
// one warning and the program goes on without it.
void build_side_panels(SidePanels& panels, const SidePanelFactories& factories, counter::StationState& state,
                       ui::UiController& hub, settings::ConfigStore& config, spdlog::logger& log,
                       const SidePanelTools& tools = {});

} // namespace velmora::app
