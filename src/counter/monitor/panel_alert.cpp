#include "counter/monitor/panel_alert.h"

#include <spdlog/fmt/fmt.h>

#include "counter/monitor/wall_delay.h"

namespace velmora::counter {

std::string rect_text(const platform::ScreenRect& rect)
{
    return fmt::format("({}, {}, {}, {})", rect.left, rect.top, rect.right, rect.bottom);
}

std::optional<PanelAlertLine> note_panel_visibility(PanelAlertState& state, double now,
                                                    const std::optional<PanelDiagnostic>& diag)
{
    if (diag && diag->panel_seen) {
        std::optional<PanelAlertLine> line;
        if (state.panel_alert_logged) {
            const double since = state.panel_missing_since ? now - *state.panel_missing_since : 0.0;
            line = PanelAlertLine{spdlog::level::info,
                fmt::format("[PATIENT] Encart Patient de nouveau visible dans le crop OCR (après {:.0f}s sans le voir)",
                            since)};
        }
        reset_panel_visibility(state);
        return line;
    }
    if (!state.panel_missing_since) {
        state.panel_missing_since = now;
        return std::nullopt;
    }
    if (!wall_delay_passed(*state.panel_missing_since, now, PATIENT_PANEL_ALERT_DELAY)) {
        return std::nullopt;
    }
    if (state.panel_alert_logged && !wall_delay_passed(state.panel_alert_last, now, PATIENT_PANEL_ALERT_REPEAT)) {
        return std::nullopt;
    }
    const double elapsed = now - *state.panel_missing_since;
    const std::string none = "None";
    const std::string text = fmt::format(
        "[PATIENT] Encart Patient JAMAIS détecté depuis {:.0f}s alors que la fenêtre de facturation est présente : "
        "l'OCR ne voit aucun libellé (Nom/Prénom/Lien…). Causes probables : fenêtre RarAzuvuv sur un écran "
        "secondaire, encart recouvert par une autre fenêtre, layout/skin inattendu{}. rect_fenetre={} "
        "zone_capturee={} capture_unie={} longueur_texte={}",
        elapsed, diag ? "" : ", ou erreurs OCR répétées (voir logs debug)", diag ? rect_text(diag->rect) : none,
        diag ? rect_text(diag->crop) : none, diag ? (diag->uniform ? "True" : "False") : none,
        diag ? std::to_string(diag->text_len) : none);
    state.panel_alert_logged = true;
    state.panel_alert_last = now;
    return PanelAlertLine{spdlog::level::warn, text};
}

void reset_panel_visibility(PanelAlertState& state)
{
    state.panel_missing_since.reset();
    state.panel_alert_logged = false;
}

} // namespace velmora::counter
