#include "entretien/ui/entretien_controller.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QString>

#include "core/exception_barrier.h"
#include "core/threads.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "entretien/documents_folders.h"
#include "entretien/entretien_log.h"
#include "entretien/identite_lgo.h"
#include "entretien/interview_constants.h"
#include "entretien/pharmacien_memoire.h"
#include "entretien/voucher_checks.h"
#include "vouchers/bon_grippe.h"

namespace velmora::entretien {

namespace entretien_controller_detail {

std::string texte_saisie(const SaisiesPanneau& saisies, std::string_view cle)
{
    const auto it = saisies.find(cle);
    if (it == saisies.end() || it->second == nullptr) {
        return {};
    }
    return core::python_trimmed_utf8(it->second->text().toStdString());
}

TextesSaisie textes(const SaisiesPanneau& saisies)
{
    TextesSaisie out;
    for (const auto& [cle, saisie] : saisies) {
        if (saisie != nullptr) {
            out.emplace(cle, saisie->text().toStdString());
        }
    }
    return out;
}

// The value when it is a non-empty object, else an empty object.
nlohmann::ordered_json objet_ou_vide(const nlohmann::ordered_json& value)
{
    return value.is_object() ? value : nlohmann::ordered_json::object();
}

void lancer_thread_lgo(std::function<void()> body)
{
    core::run_detached("entretien-lgo", std::move(body), {.logger = log(), .reporter = {}});
}

} // namespace entretien_controller_detail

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
      _lancer_lgo(options.lancer_lgo ? std::move(options.lancer_lgo)
                                     : std::function<void(std::function<void()>)>(
                                           &entretien_controller_detail::lancer_thread_lgo))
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
    namespace d = entretien_controller_detail;
    nlohmann::ordered_json ctx = nlohmann::ordered_json::object();
    if (_ctx_poste) {
        try {
            ctx = d::objet_ou_vide(_ctx_poste());
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] context_provider error: {}", error.what());
        }
    }
    nlohmann::ordered_json tenue = nlohmann::ordered_json::object();
    if (_bon_grippe_identite_provider) {
        try {
            tenue = d::objet_ou_vide(_bon_grippe_identite_provider());
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] identité tenue illisible : {}", error.what());
        }
    }
    const std::string pharmacien = charger_pharmacien(core::member_or_null(ctx, "operateur"), _pharmacien_chemin);
    return contexte_enrichi(ctx, tenue, pharmacien, _ref_provider);
}

void EntretienController::_fin_entretien(const nlohmann::ordered_json& info)
{
    namespace d = entretien_controller_detail;
    try {
        const nlohmann::ordered_json answers = d::objet_ou_vide(core::member_or_null(d::objet_ou_vide(info), "answers"));
        const nlohmann::ordered_json champs = d::objet_ou_vide(core::member_or_null(answers, "champs"));
        const nlohmann::ordered_json& pharmacien = core::member_or_null(champs, "pharmacien");
        if (core::truthy(pharmacien)) {
            nlohmann::ordered_json operateur = nullptr;
            if (_ctx_poste) {
                operateur = core::member_or_null(d::objet_ou_vide(_ctx_poste()), "operateur");
            }
            memoriser_pharmacien(pharmacien, operateur, _pharmacien_chemin);
        }
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] mémorisation du pharmacien : {}", error.what());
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

// ---- the menu ----------------------------------------------------------------------------------------------

bool EntretienController::_interview_enabled(const std::string& key) const
{
    if (!_interview_enabled_provider) {
        return true;
    }
    try {
        return _interview_enabled_provider(key);
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] interview_enabled_provider error: {}", error.what());
        return true;
    }
}

bool EntretienController::_bon_grippe_actif() const
{
    try {
        return _bon_grippe_actif_hook ? _bon_grippe_actif_hook() : vouchers::actif();
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] bon grippe indisponible : {}", error.what());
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

// ---- the openings ------------------------------------------------------------------------------------------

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

void EntretienController::_fermer_chooser()
{
    if (_chooser) {
        _chooser->close();
    }
}

PanelArgs EntretienController::_args() const
{
    return PanelArgs{.scale = _s, .context_provider = _ctx, .on_completed = _on_completed, .ref_provider = _ref_provider};
}

InterviewPanel* EntretienController::_panel_ouvert(const std::string& key,
                                                   const std::function<std::unique_ptr<InterviewPanel>()>& build,
                                                   void (InterviewPanel::*reuse)())
{
    if (InterviewPanel* const cached = panel(key)) {
        (cached->*reuse)();
        return cached;
    }
    return cache_panel(key, build());
}

void EntretienController::_open_interview(const std::string& key)
{
    _fermer_chooser();
    const auto spec = _specs.find(key);
    if (spec == _specs.end()) {
        return;
    }
    InterviewPanel* const opened = _panel_ouvert(
        key,
        [&]() -> std::unique_ptr<InterviewPanel> {
            return _factories.entretien ? _factories.entretien(spec->second, _args()) : nullptr;
        },
        &InterviewPanel::prefill);
    if (opened != nullptr) {
        _montrer(opened);
    }
}

void EntretienController::_open_mcisaac()
{
    _fermer_chooser();
    InterviewPanel* const opened = _panel_ouvert(
        "angine",
        [&]() -> std::unique_ptr<InterviewPanel> {
            if (!_factories.mcisaac) {
                return nullptr;
            }
            PanelArgs args = _args();
            args.out_dir = default_output_dir_angine();
            return _factories.mcisaac(args);
        },
        &InterviewPanel::prefill);
    if (opened != nullptr) {
        _montrer(opened);
    }
}

void EntretienController::_open_cystite()
{
    _fermer_chooser();
    InterviewPanel* const opened = _panel_ouvert(
        "cystite",
        [&]() -> std::unique_ptr<InterviewPanel> {
            if (!_factories.cystite) {
                return nullptr;
            }
            PanelArgs args = _args();
            args.out_dir = default_output_dir_cystite();
            return _factories.cystite(args);
        },
        &InterviewPanel::reopen_check);
    if (opened != nullptr) {
        _montrer(opened);
    }
}

void EntretienController::_open_kit_colorectal()
{
    _fermer_chooser();
    InterviewPanel* const opened = _panel_ouvert(
        "kit_colorectal",
        [&]() -> std::unique_ptr<InterviewPanel> {
            return _factories.kit_colorectal ? _factories.kit_colorectal(_args()) : nullptr;
        },
        &InterviewPanel::reopen_check);
    if (opened != nullptr) {
        _montrer(opened);
    }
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
    _fermer_chooser();
    InterviewPanel* const opened = _panel_ouvert(
        "renouvellement",
        [&]() -> std::unique_ptr<InterviewPanel> {
            if (!_factories.renouvellement) {
                return nullptr;
            }
            return _factories.renouvellement(tavelle, PanelArgs{.scale = _s, .context_provider = _ctx});
        },
        &InterviewPanel::prefill);
    if (opened != nullptr) {
        _montrer(opened);
    }
}

std::string EntretienController::_lire_lien(const std::function<std::string()>& provider, const char* message) const
{
    if (!provider) {
        return {};
    }
    try {
        return core::python_trimmed_utf8(provider());
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] {} error: {}", message, error.what());
        return {};
    }
}

std::string EntretienController::_current_bilan_url() const
{
    return _lire_lien(_bilan_url_provider, "bilan_url_provider");
}

std::string EntretienController::_current_orthese_genou_url() const
{
    return _lire_lien(_orthese_genou_url_provider, "orthese_genou_url_provider");
}

std::string EntretienController::_current_mad_url() const
{
    return _lire_lien(_mad_url_provider, "mad_url_provider");
}

void EntretienController::_ouvrir_lien(const std::string& link, const char* succes, const char* echec, bool* ouvert)
{
    try {
        _url_opener->open_url(link);
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] {} : {}", echec, error.what());
        *ouvert = false;
        return;
    }
    log()->info("[ENTRETIEN] {} : {}", succes, link);
    *ouvert = true;
}

void EntretienController::_open_bilan()
{
    const std::string link = _current_bilan_url();
    if (link.empty()) {
        return;
    }
    bool ouvert = false;
    _ouvrir_lien(link, "Bilan de prévention ouvert", "ouverture bilan de prévention échouée", &ouvert);
    if (!ouvert || !_on_completed) {
        return;
    }
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["category"] = std::string(INTERVIEW_DONE_CATEGORY_BILAN);
    record["label"] = std::string(INTERVIEW_DONE_LABEL_BILAN);
    record["interview"] = "bilan_prevention";
    record["score"] = nullptr;
    try {
        _on_completed(record);
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] callback on_completed échoué (bilan) : {}", error.what());
    }
}

void EntretienController::_open_orthese_genou()
{
    _fermer_chooser();
    const std::string link = _current_orthese_genou_url();
    if (link.empty()) {
        return;
    }
    bool ouvert = false;
    _ouvrir_lien(link, "Orthopédie ouverte", "ouverture orthèse genou échouée", &ouvert);
}

void EntretienController::_open_mad()
{
    if (!_interview_enabled("mad")) {
        return;
    }
    _fermer_chooser();
    const std::string link = _current_mad_url();
    if (link.empty()) {
        return;
    }
    bool ouvert = false;
    _ouvrir_lien(link, "Maintien à domicile ouvert", "ouverture maintien à domicile échouée", &ouvert);
}

bool EntretienController::ouvrir_trod(const std::string& outil)
{
    Opening action = nullptr;
    if (outil == "angine") {
        action = &EntretienController::_open_mcisaac;
    } else if (outil == "cystite") {
        action = &EntretienController::_open_cystite;
    }
    if (action == nullptr || !_enabled || !_handle) {
        return false;
    }
    if (outil == "cystite" && !trod_cystite_enabled) {
        return false;
    }
    (this->*action)();
    return true;
}

// ---- the identity completion -------------------------------------------------------------------------------

void EntretienController::_completer_par_lgo(InterviewPanel* panel)
{
    namespace d = entretien_controller_detail;
    if (!_assurance_provider || panel == nullptr) {
        return;
    }
    const std::optional<SaisiesPanneau> fields = panel->_fields();
    if (!fields) {
        return;
    }
    IdentLgo ident{d::texte_saisie(*fields, "nom"), d::texte_saisie(*fields, "prenom")};
    if (ident.nom.empty() || ident.prenom.empty()) {
        return;
    }
    const SaisiesPanneau complements = panel->_complements();
    if (cibles_lgo(d::textes(*fields), d::textes(complements)).empty()) {
        return;
    }
    const int gen = ++_lgo_gen;
    const std::string naissance = d::texte_saisie(*fields, "naissance");
    QPointer<EntretienController> self(this);
    QPointer<InterviewPanel> cible(panel);
    _lancer_lgo([self, cible, gen, ident, naissance, provider = _assurance_provider] {
        nlohmann::ordered_json res = nlohmann::ordered_json::object();
        try {
            nlohmann::ordered_json answer = provider(ident.nom, ident.prenom, naissance);
            if (!answer.is_null()) {
                res = std::move(answer);
            }
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] lecture LGO : {}", error.what());
        }
        QCoreApplication* const app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [self, cible, gen, ident, res] {
                if (self) {
                    Q_EMIT self->_lgoLu(cible, gen, ident, res);
                }
            },
            Qt::QueuedConnection);
    });
}

void EntretienController::_sur_lgo(QPointer<InterviewPanel> panel, int gen, const IdentLgo& ident,
                                   const nlohmann::ordered_json& res)
{
    namespace d = entretien_controller_detail;
    if (gen != _lgo_gen || !panel) {
        return;
    }
    const SaisiesPanneau fields = panel->_fields().value_or(SaisiesPanneau{});
    if (d::texte_saisie(fields, "nom") != ident.nom || d::texte_saisie(fields, "prenom") != ident.prenom) {
        return;
    }
    const SaisiesPanneau complements = panel->_complements();
    const auto ecritures = ecritures_lgo(valeurs_lgo(res), d::textes(fields), d::textes(complements));
    for (const EcritureLgo& ecriture : ecritures) {
        const SaisiesPanneau& saisies = ecriture.cible == EcritureLgo::Cible::champ ? fields : complements;
        saisies.at(ecriture.cle)->setText(QString::fromStdString(ecriture.valeur));
    }
    log()->info("[ENTRETIEN] lecture LGO status={}, {} champ(s) remplis",
                core::py_value_text(core::member_or_null(res, "status")), ecritures.size());
}

} // namespace velmora::entretien
