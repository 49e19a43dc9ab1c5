#include "entretien/ui/entretien_controller.h"

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "entretien/entretien_log.h"
#include "entretien/pharmacien_memoire.h"

// The controller's core: construction, the tab and the menu window, switching on and off, the panel cache, the
// context handed to panels and the completion forwarded to the host. The menu's entries, the panel openers, the
// web tools and the identity completion are in the entretien_controller_*.cpp files beside this one.

namespace velmora::entretien {

namespace {

// The value when it is a non-empty object, else an empty object.
nlohmann::ordered_json objet_ou_vide(const nlohmann::ordered_json& value)
{
    return value.is_object() ? value : nlohmann::ordered_json::object();
}

} // namespace

EntretienController::EntretienController(EntretienControllerOptions options)
    : QObject(options.parent),
      _s(detail::scale_or_ident(options.scale)),
      _ctx_poste(std::move(options.context_provider)),
      _ctx([this] { return _contexte(); }),
      _save_y(std::move(options.save_y)),
      _load_y(std::move(options.load_y)),
      _ovela_getter(std::move(options.ovela_handle_getter)),
      _on_completed_poste(std::move(options.on_completed)),
      _on_completed([this](const nlohmann::ordered_json& info) { _fin_entretien(info); }),
      _bilan_url_provider(std::move(options.bilan_url_provider)),
      _orthese_genou_url_provider(std::move(options.orthese_genou_url_provider)),
      _mad_url_provider(std::move(options.mad_url_provider)),
      _interview_enabled_provider(std::move(options.interview_enabled_provider)),
      _assurance_provider(std::move(options.assurance_provider)),
      _bon_grippe_identite_provider(std::move(options.bon_grippe_identite_provider)),
      _factories(std::move(options.panels)),
      _url_opener(options.url_opener ? std::move(options.url_opener) : platform::make_url_opener()),
      _bon_grippe_actif_hook(std::move(options.bon_grippe_actif)),
      _preparer_bon_vaccin(std::move(options.preparer_bon_vaccin)),
      _pharmacien_chemin(std::move(options.pharmacien_chemin)),
      _lancer_lgo(std::move(options.lancer_lgo))
{
    _specs.emplace("femme_enceinte", _femme_enceinte_spec());
    _specs.emplace("opioides", _opioid_spec(options.out_dir));
    connect(this, &EntretienController::_lgoLu, this,
            [this](QPointer<InterviewPanel> panel, int gen, const IdentLgo& ident, const nlohmann::ordered_json& res) {
                core::run_guarded("EntretienController._sur_lgo", [&] { _sur_lgo(panel, gen, ident, res); }, log());
            });
}

EntretienController::~EntretienController() = default;

// ---- switching on and off ----------------------------------------------------------------------------------

void EntretienController::set_enabled(bool on)
{
    _enabled = on;
    if (on) {
        start();
    } else {
        stop();
    }
}

void EntretienController::start()
{
    if (!_handle) {
        _handle = std::make_unique<EntretienEdgeHandle>(_s, _save_y);
        connect(_handle.get(), &EntretienEdgeHandle::clicked, this, [this] {
            core::run_guarded("EntretienController.toggle_chooser", [this] { toggle_chooser(); }, log());
        });
    }
    std::optional<double> y;
    if (_load_y) {
        try {
            y = _load_y();
        } catch (const std::exception&) {
            y.reset(); // an unreadable saved position: the next rule of placement applies
        }
    }
    if (!y) {
        y = _default_y();
    }
    _handle->show_on_edge(y);
}

std::optional<double> EntretienController::_default_y() const
{
    try {
        if (!_ovela_getter) {
            return std::nullopt;
        }
        const QWidget* const ovela = _ovela_getter();
        if (ovela == nullptr || !ovela->isVisible()) {
            return std::nullopt;
        }
        return static_cast<double>(ovela->y() - _s(EntretienEdgeHandle::H) - _s(14));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class Step>
void EntretienController::_close_all(Step last_step)
{
    try {
        if (_chooser) {
            _chooser->close();
        }
        std::vector<QPointer<InterviewPanel>> panels;
        for (const auto& entry : _panels) {
            panels.emplace_back(entry.second.get());
        }
        for (const auto& panel : panels) {
            if (panel) {
                panel->close();
            }
        }
        if (_handle) {
            last_step(*_handle);
        }
    } catch (...) {
        // Closing is best effort: the widgets stay in their fields and a later start reuses them.
    }
}

void EntretienController::stop()
{
    _close_all([](EntretienEdgeHandle& handle) { handle.hide(); });
}

void EntretienController::close()
{
    _close_all([](EntretienEdgeHandle& handle) { handle.close(); });
}

void EntretienController::toggle_chooser()
{
    if (_chooser && _chooser->isVisible()) {
        _chooser->close();
        return;
    }
    if (!_chooser) {
        _chooser = std::make_unique<EntretienChooser>(_s);
    }
    _chooser->set_options(_chooser_options());
    _chooser->show_next_to(_handle.get());
}

// ---- context and completion --------------------------------------------------------------------------------

nlohmann::ordered_json EntretienController::_contexte() const
{
    nlohmann::ordered_json ctx = nlohmann::ordered_json::object();
    if (_ctx_poste) {
        try {
            ctx = objet_ou_vide(_ctx_poste());
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] context_provider error: {}", core::capped_for_log(error.what()));
        }
    }
    nlohmann::ordered_json tenue = nlohmann::ordered_json::object();
    if (_bon_grippe_identite_provider) {
        try {
            tenue = objet_ou_vide(_bon_grippe_identite_provider());
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] identité tenue illisible : {}", core::capped_for_log(error.what()));
        }
    }
    const std::string pharmacien = charger_pharmacien(core::member_or_null(ctx, "operateur"), _pharmacien_chemin);
    return contexte_enrichi(ctx, tenue, pharmacien, _ref_provider);
}

void EntretienController::_fin_entretien(const nlohmann::ordered_json& info)
{
    try {
        const nlohmann::ordered_json answers = objet_ou_vide(core::member_or_null(objet_ou_vide(info), "answers"));
        const nlohmann::ordered_json champs = objet_ou_vide(core::member_or_null(answers, "champs"));
        const nlohmann::ordered_json& pharmacien = core::member_or_null(champs, "pharmacien");
        if (core::truthy(pharmacien)) {
            nlohmann::ordered_json operateur = nullptr;
            if (_ctx_poste) {
                operateur = core::member_or_null(objet_ou_vide(_ctx_poste()), "operateur");
            }
            memoriser_pharmacien(pharmacien, operateur, _pharmacien_chemin);
        }
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] mémorisation du pharmacien : {}", core::capped_for_log(error.what()));
    }
    if (_on_completed_poste) {
        _on_completed_poste(info);
    }
}

void EntretienController::_montrer(InterviewPanel* panel)
{
    panel->show_next_to(_handle.get());
    _completer_par_lgo(panel);
}

// ---- the panel cache ---------------------------------------------------------------------------------------

InterviewPanel* EntretienController::panel(const std::string& key) const
{
    for (const auto& [cle, panel] : _panels) {
        if (cle == key) {
            return panel.get();
        }
    }
    return nullptr;
}

InterviewPanel* EntretienController::cache_panel(const std::string& key, std::unique_ptr<InterviewPanel> built)
{
    if (InterviewPanel* const existing = panel(key)) {
        return existing;
    }
    InterviewPanel* const raw = built.get();
    if (raw != nullptr) {
        _panels.emplace_back(key, std::move(built));
    }
    return raw;
}

InterviewPanel* EntretienController::replace_panel(const std::string& key, std::unique_ptr<InterviewPanel> built)
{
    InterviewPanel* const raw = built.get();
    if (raw == nullptr) {
        return nullptr;
    }
    for (auto& [cle, held] : _panels) {
        if (cle == key) {
            InterviewPanel* const old = held.release();
            held = std::move(built);
            if (old != nullptr) {
                old->close();
                old->deleteLater();
            }
            return raw;
        }
    }
    _panels.emplace_back(key, std::move(built));
    return raw;
}

void EntretienController::_fermer_chooser()
{
    if (_chooser) {
        _chooser->close();
    }
}

} // namespace velmora::entretien
