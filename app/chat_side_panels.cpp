#include "app/chat_side_panels.h"

#include <memory>

#include <QPointer>

#include "chat/ui/conseil_factory.h"
#include "chat/ui/ovela_factory.h"

namespace velmora::app {

namespace {

// The hub's re-show of its corner cards, for as long as the hub lives; nothing without a hub.
ui::CornerReshow corner_reshow(ui::UiController* hub)
{
    if (hub == nullptr) {
        return {};
    }
    const QPointer<ui::UiController> guarded(hub);
    return ui::CornerReshow{
        .top_left = [guarded] { if (guarded) { guarded->reshow_last_top_left(); } },
        .top_right = [guarded] { if (guarded) { guarded->reshow_last_top_right(); } },
        .bottom_right = [guarded] { if (guarded) { guarded->reshow_last_bottom_right(); } },
    };
}

} // namespace

std::function<SidePanel<ui::EdgeHandleController>(const SidePanelContext&)> ovela_side_panel_factory(
    ProgramObjects& objects)
{
    return [&objects](const SidePanelContext& context) {
        // The questions, the ratings and the QR print run on one-shot threads: they hold shares of the objects.
        const auto checkup_qr = objects.share(*objects.checkup_qr);
        auto controller = ui::make_ovela_controller(ui::OvelaProgram{
            .state = objects.running,
            .config = context.config,
            .reshow = corner_reshow(context.hub),
            .http = objects.http,
            .current_operator = objects.current_operator,
            .counter_ticket = objects.share(*objects.print.counter_ticket),
            .bilan_prevention_url = [checkup_qr] { return checkup_qr->bilan_prevention_url(); },
            .has_win32ui = objects.context.features.has_win32ui,
            .open_poste_settings = context.open_poste_settings,
            .bundle_dir = objects.context.bundle_dir,
            .url_opener = {},
            .log = objects.context.log});
        ui::OvelaController* const raw = controller.get();
        return SidePanel<ui::EdgeHandleController>{std::move(controller),
                                                   [raw]() -> QWidget* { return raw->handle(); }};
    };
}

std::function<SidePanel<ui::EdgeHandleController>(const SidePanelContext&)> conseil_side_panel_factory(
    ProgramObjects& objects)
{
    return [&objects](const SidePanelContext& context) {
        // The customer ticket prints on a one-shot thread: it holds a share of the objects.
        auto controller = ui::make_conseil_controller(ui::ConseilProgram{
            .state = objects.running,
            .config = context.config,
            .http = objects.http,
            .current_operator = objects.current_operator,
            .print_service = objects.share(*objects.print.print_service),
            .has_win32ui = objects.context.features.has_win32ui,
            .neighbor_handle_getter = context.conseil_neighbor,
            .ouvrir_trod = context.ouvrir_trod,
            .log = objects.context.log});
        ui::ConseilController* const raw = controller.get();
        return SidePanel<ui::EdgeHandleController>{std::move(controller),
                                                   [raw]() -> QWidget* { return raw->handle(); }};
    };
}

} // namespace velmora::app
