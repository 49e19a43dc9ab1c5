#include "entretien/ui/edge_handle.h"

#include <utility>

#include "core/exception_barrier.h"
#include "entretien/edge_geometry.h"
#include "entretien/entretien_log.h"
#include "entretien/panel_palettes.h"

namespace velmora::entretien {

namespace edge_handle_impl {

// Runs one of the tab's handlers; a failure is logged with the handler's name.
void fail_open(ui::EdgeTabEvent event, const std::function<void()>& work)
{
    const auto level = spdlog::level::warn;
    switch (event) {
    case ui::EdgeTabEvent::Enter:
        core::run_fail_open(log(), level, work, "[ENTRETIEN] onglet, survol : {}");
        return;
    case ui::EdgeTabEvent::Leave:
        core::run_fail_open(log(), level, work, "[ENTRETIEN] onglet, sortie : {}");
        return;
    case ui::EdgeTabEvent::Paint:
        core::run_fail_open(log(), level, work, "[ENTRETIEN] onglet, dessin : {}");
        return;
    case ui::EdgeTabEvent::Press:
        core::run_fail_open(log(), level, work, "[ENTRETIEN] onglet, appui : {}");
        return;
    case ui::EdgeTabEvent::Move:
        core::run_fail_open(log(), level, work, "[ENTRETIEN] onglet, glissement : {}");
        return;
    case ui::EdgeTabEvent::Release:
        core::run_fail_open(log(), level, work, "[ENTRETIEN] onglet, clic : {}");
        return;
    }
}

ui::EdgeTabOptions entretien_tab(Scale scale, EntretienEdgeHandle::SaveY save_y)
{
    return ui::EdgeTabOptions{
        .letters = QStringLiteral("ENTRETIEN"),
        .tooltip = QStringLiteral("Entretiens — cliquer pour choisir"),
        .top_colour = QColor(QString::fromLatin1(TEAL.accent2)),
        .bottom_colour = QColor(QString::fromLatin1(TEAL.accent)),
        .design_size = QSize(EntretienEdgeHandle::W, EntretienEdgeHandle::H),
        .scale = detail::scale_or_ident(std::move(scale)),
        .available_area = {},
        .save_y = std::move(save_y),
        // Nothing the tab runs lets an exception reach the event loop.
        .guard = &fail_open,
    };
}

} // namespace edge_handle_impl

EntretienEdgeHandle::EntretienEdgeHandle(Scale scale, SaveY save_y, QWidget* parent)
    : ui::EdgeTab(edge_handle_impl::entretien_tab(std::move(scale), std::move(save_y)), parent)
{
}

void EntretienEdgeHandle::show_on_edge(std::optional<double> default_y)
{
    place_on_edge(edge_tab_top(area(), height(), default_y));
}

} // namespace velmora::entretien
