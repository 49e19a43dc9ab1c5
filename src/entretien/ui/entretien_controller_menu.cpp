#include "entretien/ui/entretien_controller.h"

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "entretien/entretien_log.h"
#include "entretien/voucher_checks.h"
#include "vouchers/bon_grippe.h"

// The controller's menu: the switches and voucher checks read at each opening, the entries they give and the
// guarded opening behind each button.

namespace velmora::entretien {

bool EntretienController::_interview_enabled(const std::string& key) const
{
    if (!_interview_enabled_provider) {
        return true;
    }
    try {
        return _interview_enabled_provider(key);
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] interview_enabled_provider error: {}", core::capped_for_log(error.what()));
        return true;
    }
}

bool EntretienController::_bon_grippe_actif() const
{
    try {
        return _bon_grippe_actif_hook ? _bon_grippe_actif_hook() : vouchers::actif();
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] bon grippe indisponible : {}", core::capped_for_log(error.what()));
        return false;
    }
}

bool EntretienController::_bon_vaccin_actif() const
{
    return detail::_bon_vaccin_actif(_preparer_bon_vaccin);
}

std::vector<ChooserOption> EntretienController::_chooser_options()
{
    bool tavelle_actif = false;
    try {
        tavelle_actif = tavelle && tavelle->actif();
    } catch (const std::exception&) {
        tavelle_actif = false;
    }
    const EtatMenu etat{
        .femme_enceinte = _interview_enabled("femme_enceinte"),
        .opioides = _interview_enabled("opioides"),
        .bon_grippe = _bon_grippe_actif(),
        .bon_vaccin = _bon_vaccin_actif(),
        .trod_cystite = trod_cystite_enabled,
        .orthese_genou = _interview_enabled("orthese_genou"),
        .mad = _interview_enabled("mad"),
        .tavelle_actif = tavelle_actif,
    };
    const auto lien = [this](ActionMenu action) {
        switch (action) {
        case ActionMenu::bilan:
            return _current_bilan_url();
        case ActionMenu::orthese_genou:
            return _current_orthese_genou_url();
        case ActionMenu::mad:
            return _current_mad_url();
        default:
            return std::string();
        }
    };
    std::vector<ChooserOption> options;
    for (const EntreeMenu& entree : entrees_menu(etat, lien)) {
        options.push_back(ChooserOption{
            .label = QString::fromUtf8(entree.label.data(), static_cast<qsizetype>(entree.label.size())),
            .palette = entree.palette,
            .cb = _action(entree.action),
            .section = std::string(entree.section),
        });
    }
    return options;
}

std::function<void()> EntretienController::_action(ActionMenu action)
{
    const auto guarded = [this](const char* name, std::function<void()> body) {
        return [name, body = std::move(body)] { core::run_guarded(name, body, log()); };
    };
    switch (action) {
    case ActionMenu::femme_enceinte:
        return guarded("EntretienController._open_interview", [this] { _open_interview("femme_enceinte"); });
    case ActionMenu::opioides:
        return guarded("EntretienController._open_interview", [this] { _open_interview("opioides"); });
    case ActionMenu::bon_grippe:
        return guarded("EntretienController._open_bon_grippe", [this] { _open_bon_grippe(); });
    case ActionMenu::bon_vaccin:
        return guarded("EntretienController._open_bon_vaccin", [this] { _open_bon_vaccin(); });
    case ActionMenu::mcisaac:
        return guarded("EntretienController._open_mcisaac", [this] { _open_mcisaac(); });
    case ActionMenu::cystite:
        return guarded("EntretienController._open_cystite", [this] { _open_cystite(); });
    case ActionMenu::kit_colorectal:
        return guarded("EntretienController._open_kit_colorectal", [this] { _open_kit_colorectal(); });
    case ActionMenu::bilan:
        return guarded("EntretienController._open_bilan", [this] { _open_bilan(); });
    case ActionMenu::orthese_genou:
        return guarded("EntretienController._open_orthese_genou", [this] { _open_orthese_genou(); });
    case ActionMenu::mad:
        return guarded("EntretienController._open_mad", [this] { _open_mad(); });
    case ActionMenu::renouvellement:
        return guarded("EntretienController._open_renouvellement", [this] { _open_renouvellement(); });
    }
    return {};
}

} // namespace velmora::entretien
