#include "app/side_panels.h"

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/category_presentation.h"
#include "platform/window_raise.h"

namespace velmora::app {

std::string orthese_genou_url_provider(const counter::StationState& state)
{
    return state.switches().interviews().orthese_genou_enabled ? state.orthese_genou_url() : std::string();
}

std::string mad_url_provider(const counter::StationState& state)
{
    return state.switches().interviews().mad_enabled ? state.mad_url() : std::string();
}

bool interview_enabled(const counter::StationState& state, const std::string& kind)
{
    const counter::InterviewSwitches switches = state.switches().interviews();
    for (const auto key : counter::ACCOMP_KEYS) {
        if (kind == key) {
            const auto found = switches.accompaniment_interviews_enabled.find(kind);
            return found == switches.accompaniment_interviews_enabled.end() || found->second;
        }
    }
    if (kind == "femme_enceinte") {
        return switches.femme_enceinte_enabled;
    }
    if (kind == "mad") {
        return switches.mad_enabled;
    }
    if (kind == "orthese_genou") {
        return switches.orthese_genou_enabled;
    }
    return switches.entretien_enabled;
}

QWidget* visible_handle(const HandleGetter& getter)
{
    QWidget* const handle = getter ? getter() : nullptr;
    return handle != nullptr && handle->isVisible() ? handle : nullptr;
}

QWidget* conseil_neighbor(const HandleGetter& entretien, const HandleGetter& ovela)
{
    if (QWidget* const handle = visible_handle(entretien)) {
        return handle;
    }
    return visible_handle(ovela);
}

QWidget* posologie_neighbor(const HandleGetter& conseil, const std::function<QWidget*()>& conseil_neighbor_getter)
{
    if (QWidget* const handle = visible_handle(conseil)) {
        return handle;
    }
    return conseil_neighbor_getter ? conseil_neighbor_getter() : nullptr;
}

std::vector<QWidget*> handle_list(const HandleGetter& ovela, const HandleGetter& entretien, const HandleGetter& conseil,
                                  const HandleGetter& posologie)
{
    const auto get = [](const HandleGetter& getter) { return getter ? getter() : nullptr; };
    return {get(ovela), get(entretien), get(conseil), get(posologie)};
}

settings::LabelPrinterUpdate label_settings_update(const nlohmann::json& values)
{
    const auto entry = [&values](const char* key) -> std::optional<nlohmann::ordered_json> {
        if (!values.is_object() || !values.contains(key)) {
            return std::nullopt;
        }
        return nlohmann::ordered_json::parse(values.at(key).dump());
    };
    settings::LabelPrinterUpdate update;
    update.printer_name = entry("printer_name");
    update.enabled = entry("enabled");
    update.width_mm = entry("width_mm");
    // A map without a height asks for a continuous roll: the height is never kept from before.
    update.height_mm = entry("height_mm").value_or(nlohmann::ordered_json(nullptr));
    update.pad_x_mm = entry("pad_x_mm");
    update.margin_mm = entry("margin_mm");
    update.font_pt = entry("font_pt");
    return update;
}

std::error_code save_label_settings(settings::ConfigStore& config, const nlohmann::json& values)
{
    return config.write_label_printer_settings(label_settings_update(values));
}

namespace {

std::string accompaniment_text(const counter::InterviewSwitches& switches)
{
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [kind, on] : switches.accompaniment_interviews_enabled) {
        map[kind] = on;
    }
    return core::py_value_text(map);
}

} // namespace

void build_side_panels(SidePanels& panels, const SidePanelFactories& factories, counter::StationState& state,
                       ui::UiController& hub, settings::ConfigStore& config, spdlog::logger& log,
                       const SidePanelTools& tools)
{
    // The getters read the panels when called, so each sees the controller created after it.
    SidePanelContext context;
    context.state = &state;
    context.hub = &hub;
    context.config = &config;
    context.open_poste_settings = tools.open_poste_settings;
    context.ovela_handle = [&panels] { return panels.ovela.handle ? panels.ovela.handle() : nullptr; };
    context.entretien_handle = [&panels] { return panels.entretien.handle ? panels.entretien.handle() : nullptr; };
    context.conseil_neighbor = [&panels] { return conseil_neighbor(panels.entretien.handle, panels.ovela.handle); };
    context.ouvrir_trod = [&panels](const std::string& outil) {
        return panels.entretien.controller != nullptr && panels.entretien.controller->ouvrir_trod(outil);
    };
    context.save_label_settings = [&config](const nlohmann::json& values) {
        return save_label_settings(config, values);
    };
    context.posologie_neighbor = [&panels, neighbor = context.conseil_neighbor] {
        return posologie_neighbor(panels.conseil.handle, neighbor);
    };

    if (factories.ovela) {
        panels.ovela = factories.ovela(context);
        hub.set_ovela(panels.ovela.controller.get());
        if (state.ovela_enabled()) {
            panels.ovela.controller->start();
            log.info("[OVELA] Edge handle shown");
        } else {
            log.info("[OVELA] Disabled (ovela_enabled=False)");
        }
    }

    if (factories.entretien) {
        panels.entretien = factories.entretien(context);
        hub.set_entretien(panels.entretien.controller.get());
        const counter::InterviewSwitches switches = state.switches().interviews();
        if (state.switches().any_entretien_visible()) {
            panels.entretien.controller->set_enabled(true);
            log.info("[ENTRETIEN] Edge handle shown (opio\u00efdes={}, femme enceinte={}, accompagnement={})",
                     core::py_bool(switches.entretien_enabled), core::py_bool(switches.femme_enceinte_enabled),
                     accompaniment_text(switches));
        } else {
            log.info("[ENTRETIEN] Disabled (aucun type d'entretien activ\u00e9)");
        }
    }

    if (factories.conseil) {
        panels.conseil = factories.conseil(context);
        hub.set_conseil(panels.conseil.controller.get());
        if (state.conseil_enabled()) {
            panels.conseil.controller->start();
            log.info("[CONSEIL] Edge handle shown");
        } else {
            log.info("[CONSEIL] Disabled (conseil_enabled=False)");
        }
    }

    if (!factories.trevalix) {
        log.info("[TREVALIX] paquet absent \u2014 greffe inactive");
    } else {
        try {
            panels.trevalix = factories.trevalix(context);
            hub.set_trevalix(panels.trevalix.controller);
            const nlohmann::ordered_json flags = state.trevalix_flags();
            panels.trevalix.controller->apply_flags(nlohmann::json::parse(flags.dump()));
            log.info("[TREVALIX] greffe branch\u00e9e (drapeaux={})", core::py_value_text(flags));
        } catch (...) {
            log.warn("[TREVALIX] greffe NON branch\u00e9e : {}",
                     core::capped_for_log(core::exception_text(std::current_exception())));
            hub.set_trevalix({});
            panels.trevalix = {};
        }
    }

    // Where the platform cannot raise a window (off screen), the ticks do nothing.
    panels.handle_keepalive = std::make_unique<ui::HandleKeepAlive>(
        [&panels] {
            return handle_list(panels.ovela.handle, panels.entretien.handle, panels.conseil.handle,
                               panels.trevalix.handle);
        },
        ui::HandleKeepAliveOptions{.gate = [] { return platform::can_raise_windows(); }});
    panels.handle_keepalive->start();
}

} // namespace velmora::app
