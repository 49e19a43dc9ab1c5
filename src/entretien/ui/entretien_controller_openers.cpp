#include "entretien/ui/entretien_controller.h"

#include "entretien/documents_folders.h"

// The controller's panel openers: each kind built at its first opening with the arguments it takes, kept in the
// cache, then prefilled or checked for staleness at every later opening and docked beside the tab; and the rapid
// tests asked from the OTC consultation.

namespace velmora::entretien {

PanelArgs EntretienController::_args() const
{
    return PanelArgs{.scale = _s, .context_provider = _ctx, .on_completed = _on_completed, .ref_provider = _ref_provider};
}

InterviewPanel* EntretienController::_panel_ouvert(const std::string& key, const PanelBuild& build,
                                                   void (InterviewPanel::*reuse)())
{
    if (InterviewPanel* const cached = panel(key)) {
        (cached->*reuse)();
        return cached;
    }
    return cache_panel(key, build());
}

InterviewPanel* EntretienController::_panel_montre(const std::string& key, const PanelBuild& build,
                                                   void (InterviewPanel::*reuse)())
{
    _fermer_chooser();
    InterviewPanel* const opened = _panel_ouvert(key, build, reuse);
    if (opened != nullptr) {
        _montrer(opened);
    }
    return opened;
}

void EntretienController::_open_interview(const std::string& key)
{
    const auto spec = _specs.find(key);
    if (spec == _specs.end()) {
        _fermer_chooser();
        return;
    }
    _panel_montre(
        key,
        [&]() -> std::unique_ptr<InterviewPanel> {
            return _factories.entretien ? _factories.entretien(spec->second, _args()) : nullptr;
        },
        &InterviewPanel::prefill);
}

InterviewPanel* EntretienController::_trod_montre(const std::string& key, const PanelFactory& factory,
                                                  const std::filesystem::path& out_dir, void (InterviewPanel::*reuse)())
{
    return _panel_montre(
        key,
        [&]() -> std::unique_ptr<InterviewPanel> {
            if (!factory) {
                return nullptr;
            }
            PanelArgs args = _args();
            args.out_dir = out_dir;
            return factory(args);
        },
        reuse);
}

InterviewPanel* EntretienController::_mcisaac_montre()
{
    return _trod_montre("angine", _factories.mcisaac, default_output_dir_angine(), &InterviewPanel::prefill);
}

void EntretienController::_open_mcisaac()
{
    _mcisaac_montre();
}

InterviewPanel* EntretienController::_cystite_montre()
{
    return _trod_montre("cystite", _factories.cystite, default_output_dir_cystite(), &InterviewPanel::reopen_check);
}

void EntretienController::_open_cystite()
{
    _cystite_montre();
}

void EntretienController::_open_kit_colorectal()
{
    _panel_montre(
        "kit_colorectal",
        [&]() -> std::unique_ptr<InterviewPanel> {
            return _factories.kit_colorectal ? _factories.kit_colorectal(_args()) : nullptr;
        },
        &InterviewPanel::reopen_check);
}

void EntretienController::_open_bon(const std::string& cle, const PanelFactory& classe)
{
    _fermer_chooser();
    InterviewPanel* const opened = _panel_ouvert(
        cle,
        [&]() -> std::unique_ptr<InterviewPanel> {
            if (!classe) {
                return nullptr;
            }
            return classe(PanelArgs{.scale = _s,
                                    .context_provider = _ctx,
                                    .on_completed = _on_completed,
                                    .assurance_provider = _assurance_provider,
                                    .identite_provider = _bon_grippe_identite_provider});
        },
        &InterviewPanel::reopen_check);
    if (opened != nullptr) {
        opened->show_next_to(_handle.get());
    }
}

void EntretienController::_open_bon_grippe()
{
    _open_bon("bon_grippe", _factories.bon_grippe);
}

void EntretienController::_open_bon_vaccin()
{
    _open_bon("bon_vaccin", _factories.bon_vaccin);
}

void EntretienController::_open_renouvellement()
{
    _panel_montre(
        "renouvellement",
        [&]() -> std::unique_ptr<InterviewPanel> {
            if (!_factories.renouvellement) {
                return nullptr;
            }
            return _factories.renouvellement(tavelle, PanelArgs{.scale = _s, .context_provider = _ctx});
        },
        &InterviewPanel::prefill);
}

bool EntretienController::ouvrir_trod(const std::string& outil)
{
    using Ouverture = InterviewPanel* (EntretienController::*)();
    Ouverture action = nullptr;
    if (outil == "angine") {
        action = &EntretienController::_mcisaac_montre;
    } else if (outil == "cystite") {
        action = &EntretienController::_cystite_montre;
    }
    if (action == nullptr || !_enabled || !_handle) {
        return false;
    }
    if (outil == "cystite" && !trod_cystite_enabled) {
        return false;
    }
    // A build without the panel of that kind opens nothing: the consultation then says the test is unavailable.
    return (this->*action)() != nullptr;
}

} // namespace velmora::entretien
