#include "app/trevalix_side_panel.h"

#include <cstdio>

#include "app/posologie_label_wiring.h"
#include "core/utf8_path.h"
#include "counter/hds/hds_client.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/win_event_hook.h"
#include "platform/windows.h"

namespace velmora::app {

namespace {

std::optional<std::string> dob_text(const std::optional<std::chrono::year_month_day>& dob)
{
    if (!dob || !dob->ok()) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(dob->year()),
                  static_cast<unsigned>(dob->month()), static_cast<unsigned>(dob->day()));
    return std::string(text);
}

} // namespace

TrevalixTargetAdapter::TrevalixTargetAdapter(std::shared_ptr<trevalix::TrevalixCore> core)
    : core_(std::move(core))
{
}

void TrevalixTargetAdapter::observe(const std::string& cip, const std::optional<std::string>& nom)
{
    core_->observe(cip, nom);
}

void TrevalixTargetAdapter::on_identity(const std::string& nom, const std::string& prenom,
                                        const std::optional<std::string>& label,
                                        const std::optional<std::chrono::year_month_day>& dob)
{
    core_->on_identity(nom, prenom, label, dob_text(dob));
}

void TrevalixTargetAdapter::on_identity_reset(const std::string& reason)
{
    core_->on_identity_reset(reason);
}

void TrevalixTargetAdapter::on_f7()
{
    core_->on_f7();
}

TrevalixSidePanel::TrevalixSidePanel(trevalix::TrevalixOptions options, trevalix::ui::ScaleFunction scale,
                                     trevalix::ui::PosologieHostWidgets posologie)
    : screen_(std::make_shared<trevalix::ui::ScreenWidgets>(std::move(scale), std::move(posologie)))
    , controller_(std::make_unique<trevalix::TrevalixController>(std::move(options), screen_))
{
}

TrevalixSidePanel::~TrevalixSidePanel()
{
    controller_.reset();
}

void TrevalixSidePanel::apply_flags(const nlohmann::json& flags)
{
    controller_->apply_flags(flags);
}

void TrevalixSidePanel::restack_qr()
{
    controller_->restack_qr();
}

trevalix::TrevalixOptions trevalix_options(ProgramObjects& objects, ui::UiController* hub)
{
    // The contact holds the controller's core (set_controller), which holds these callables: they reach the
    // contact weakly, or the two would keep each other alive for ever.
    const std::weak_ptr<counter::TrevalixContact> contact = objects.trevalix;
    const counter::StationState& state = *objects.running;
    const std::optional<std::filesystem::path> local = platform::known_folder(platform::KnownFolder::LocalAppData);
    const trevalix::EnvironmentReader local_app_data = [local](const std::string& name) -> std::optional<std::string> {
        return name == "LOCALAPPDATA" && local ? std::optional<std::string>(core::utf8_of_path(*local)) : std::nullopt;
    };
    return {.num_pharma = state.identity().num_pharma,
            .hds_url = state.endpoints().hds_api_url,
            .hds_key_provider = objects.hds ? objects.hds->key_provider() : trevalix::KeyProvider {},
            .spool_dir = platform::data_dir() / "trevalix" / "spool",
            .watch_dir = trevalix::default_watch_dir(local_app_data),
            .on_event =
                [contact](const std::string& name, const nlohmann::json& payload) {
                    if (const auto held = contact.lock()) {
                        held->_trevalix_event(name, payload);
                    }
                },
            .shadow_alert_reporter =
                [contact](const nlohmann::ordered_json& payload) {
                    if (const auto held = contact.lock()) {
                        held->_trevalix_shadow_alert(payload);
                    }
                },
            .top_right_floor = [hub] { return hub ? hub->top_right_floor() : std::nullopt; },
            .facilities = {.hooks = platform::make_win_event_hooks(),
                           .windows = platform::make_window_system(),
                           .processes = platform::make_process_list(),
                           .protection = platform::bind_machine_protection(platform::default_machine_key_folder()),
                           .http = objects.http,
                           .url_allowed = counter::hds_url_allowed,
                           .clock = objects.clock}};
}

trevalix::PosologieHost posologie_host(settings::ConfigStore& config, trevalix::LabelSettingsSaver save_label_settings,
                                       std::shared_ptr<const core::Clock> clock)
{
    return {.labels = label_print_host(config, std::move(clock)),
            .save_label_settings = std::move(save_label_settings),
            .branding = [&config] { return nlohmann::json(config.load_ticket_branding()); },
            .save_y = [&config](int y) { config.save_posologie_handle_y(y); },
            .load_y = [&config] { return config.load_posologie_handle_y(); }};
}

std::function<SidePanel<ui::PrescriptionScanController>(const SidePanelContext&)>
trevalix_side_panel_factory(ProgramObjects& objects)
{
    return [&objects](const SidePanelContext& context) {
        counter::StationState* state = context.state;
        trevalix::TrevalixOptions options = trevalix_options(objects, context.hub);
        options.posologie = posologie_host(objects.config, context.save_label_settings, objects.clock);
        auto panel = std::make_unique<TrevalixSidePanel>(
            std::move(options), [state](double px) { return state ? state->display().s(px) : static_cast<int>(px); },
            trevalix::ui::PosologieHostWidgets{.neighbor_handle_getter = context.posologie_neighbor});
        if (objects.trevalix) {
            objects.trevalix->set_controller(
                std::make_shared<TrevalixTargetAdapter>(panel->controller().core()));
        }
        TrevalixSidePanel* const built = panel.get();
        return SidePanel<ui::PrescriptionScanController>{.controller = std::move(panel),
                                                         .handle = [built] { return built->posologie_handle(); }};
    };
}

} // namespace velmora::app
