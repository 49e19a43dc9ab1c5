// What the voucher panel does: pre-filling, following the held patient, the insurance lookup, generating,
// counting and reopening.

#include "vouchers/ui/bon_grippe_panel.h"

#include <exception>
#include <filesystem>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "core/document_write.h"
#include "core/gui_handoff.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "entretien/panel_staleness.h"
#include "ui/shell/field_value.h"

namespace velmora::vouchers {

namespace {

std::shared_ptr<spdlog::logger> journal()
{
    return core::logger("velmora.entretien");
}

std::optional<std::int64_t> generation_de(const nlohmann::ordered_json& identite)
{
    if (identite.is_object() && identite.contains("generation") && identite.at("generation").is_number_integer()) {
        return identite.at("generation").get<std::int64_t>();
    }
    return std::nullopt;
}

std::string texte_de(const nlohmann::ordered_json& objet, const char* cle)
{
    return core::py_text_unless_none(objet, cle);
}

} // namespace

QString BonGrippePanel::_texte(std::string_view cle) const
{
    QLineEdit* const saisie = champ(cle);
    return saisie != nullptr ? saisie->text().trimmed() : QString();
}

VoucherData BonGrippePanel::donnees() const
{
    VoucherData d;
    for (const auto& [cle, saisie] : _fields_bon) {
        d.textes[cle] = core::python_trimmed(saisie->text()).toStdString();
    }
    if (_injection != nullptr) {
        d.injection = _injection->isChecked();
        if (!*d.injection) {
            d.textes["date_injection"] = "";
            d.textes["lot"] = "";
        }
    }
    return d;
}

nlohmann::ordered_json BonGrippePanel::_contexte() const
{
    if (!_ctx) {
        return nlohmann::ordered_json::object();
    }
    try {
        nlohmann::ordered_json ctx = _ctx();
        return ctx.is_object() ? ctx : nlohmann::ordered_json::object();
    } catch (const std::exception& error) {
        journal()->debug("[ENTRETIEN] context_provider error (bon grippe): {}", core::capped_for_log(error.what()));
        return nlohmann::ordered_json::object();
    }
}

nlohmann::ordered_json BonGrippePanel::_lire_identite() const
{
    try {
        nlohmann::ordered_json identite = _identite_provider();
        return identite.is_object() ? identite : nlohmann::ordered_json::object();
    } catch (const std::exception& error) {
        journal()->debug("[ENTRETIEN] identite_provider error (bon grippe): {}", core::capped_for_log(error.what()));
        return nlohmann::ordered_json::object();
    }
}

void BonGrippePanel::_remplir_vides(const ValeursPrefill& valeurs)
{
    for (const auto& [cle, valeur] : valeurs) {
        QLineEdit* const saisie = champ(cle);
        if (saisie == nullptr || !valeur || valeur->empty() || !saisie->text().trimmed().isEmpty()) {
            continue;
        }
        ui::show_from_start(*saisie, QString::fromStdString(*valeur));
        _auto[cle] = saisie->text();
    }
}

void BonGrippePanel::prefill()
{
    const nlohmann::ordered_json ctx = _contexte();
    nlohmann::ordered_json source = ctx;
    if (_identite_provider) {
        source = _lire_identite();
        _ident_gen = generation_de(source);
    }
    ValeursPrefill valeurs;
    for (const char* cle : {"nom", "prenom", "naissance"}) {
        valeurs.emplace_back(cle, source.contains(cle) && !source.at(cle).is_null()
                                      ? std::optional<std::string>(texte_de(source, cle))
                                      : std::nullopt);
    }
    for (auto& [cle, valeur] : _valeurs_prefill(ctx, _aujourdhui())) {
        std::erase_if(valeurs, [&cle](const auto& entree) { return entree.first == cle; });
        valeurs.emplace_back(cle, std::move(valeur));
    }
    _remplir_vides(valeurs);
    _lgo = {};
    _comptes.clear();
    _demander_assurance(source);
}

bool BonGrippePanel::_synchroniser(bool visible_requis)
{
    if (!_identite_provider || (visible_requis && !isVisible())) {
        return false;
    }
    const std::optional<std::int64_t> gen = generation_de(_lire_identite());
    if (gen && gen != _ident_gen) {
        _reset(false);
        prefill();
        return true;
    }
    if (!gen && _ident_gen) {
        _ident_gen.reset();
        ++_generation;
        for (const std::string_view cle : CHAMPS_PATIENT) {
            QLineEdit* const saisie = champ(cle);
            const auto it = _auto.find(cle);
            if (saisie != nullptr && !saisie->text().isEmpty() && it != _auto.end() && saisie->text() == it->second) {
                saisie->clear();
            }
            if (it != _auto.end()) {
                _auto.erase(it);
            }
        }
        _lgo = {};
        _set_statut("inconnu");
    }
    return false;
}

void BonGrippePanel::_demander_assurance(const nlohmann::ordered_json& ctx)
{
    const int gen = ++_generation;
    if (!_assurance_provider) {
        _set_statut("hors_ligne");
        return;
    }
    std::map<std::string, std::string> identite;
    for (const char* cle : {"nom", "prenom", "naissance"}) {
        const QString texte = _texte(cle);
        identite[cle] = !texte.isEmpty() ? texte.toStdString() : texte_de(ctx, cle);
    }
    if (identite["nom"].empty() || identite["prenom"].empty()) {
        _set_statut("inconnu");
        return;
    }
    _set_statut("attente");
    QPointer<BonGrippePanel> self(this);
    _services.lancer([self = std::move(self), gen, identite, provider = _assurance_provider]() mutable {
        nlohmann::ordered_json res = nlohmann::ordered_json::object();
        try {
            nlohmann::ordered_json reponse = provider(identite.at("nom"), identite.at("prenom"), identite.at("naissance"));
            if (reponse.is_object()) {
                res = std::move(reponse);
            }
        } catch (const std::exception& error) {
            journal()->debug("[ENTRETIEN] assurance_provider error: {}", core::capped_for_log(error.what()));
        }
        core::post_to_gui(QCoreApplication::instance(), [self = std::move(self), gen, res = std::move(res)] {
            if (self) {
                self->_on_assurance(gen, res);
            }
        });
    });
}

void BonGrippePanel::_on_assurance(int gen, const nlohmann::ordered_json& res)
{
    if (gen != _generation) {
        return;
    }
    const std::string status = res.is_object() && res.contains("status") && res.at("status").is_string()
                                   ? res.at("status").get<std::string>()
                                   : std::string();
    if (status != "ok") {
        _set_statut(etat_de_reponse(status));
        return;
    }
    const std::string nir_lu = texte_de(res, "nir");
    const auto [nir, valide] = normaliser_nir(nir_lu);
    const std::string nir_texte = valide ? formater_nir(nir) : core::python_trimmed_utf8(nir_lu);
    const std::string organisme = formater_organisme(texte_de(res, "organisme"));
    _lgo = {};
    if (!nir_texte.empty() && _texte("nir").isEmpty()) {
        _lgo.nir = nir_texte;
    }
    if (!organisme.empty() && _texte("organisme").isEmpty()) {
        _lgo.organisme = organisme;
    }
    _remplir_vides({{"nir", nir_texte},
                    {"organisme", organisme},
                    {"rang", texte_de(res, "rang")},
                    {"naissance", texte_de(res, "naissance")}});
    _set_statut(!texte_de(res, "nir").empty() && !texte_de(res, "organisme").empty() ? "ok" : "partiel");
}

void BonGrippePanel::_rechercher()
{
    _lgo = {};
    _demander_assurance(nlohmann::ordered_json::object());
}

void BonGrippePanel::_reset(bool relire)
{
    for (const auto& entree : _fields_bon) {
        entree.second->clear();
    }
    _auto.clear();
    _ident_gen.reset();
    if (_injection != nullptr) {
        _injection->setChecked(true);
        _maj_volet2(true);
    }
    if (relire) {
        prefill();
    }
}

void BonGrippePanel::reopen_check()
{
    if (entretien::_panel_is_stale(_closed_at, *_services.clock)) {
        _reset(false);
    }
    _closed_at.reset();
    if (!_synchroniser(false)) {
        prefill();
    }
}

std::optional<std::filesystem::path> BonGrippePanel::_generer(bool imprimer)
{
    std::filesystem::path chemin;
    try {
        const QDateTime maintenant =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(_services.clock->wall() * 1000.0));
        chemin = _construire_pdf(donnees(), maintenant);
    } catch (const std::exception&) {
        journal()->error("[ENTRETIEN] {} non généré : {}", _description.titre.toStdString(),
                         core::document_failure_kind(std::current_exception()));
        _services.messages->warning(this, _description.titre, QStringLiteral("Le bon n'a pas pu être généré."));
        return std::nullopt;
    }
    (imprimer ? _services.print : _services.open)(core::utf8_of_path(chemin), this);
    _compter(imprimer ? "printed" : "notified");
    return chemin;
}

void BonGrippePanel::_compter(const std::string& etat)
{
    if (_comptes.contains(etat) || !_on_completed) {
        return;
    }
    _comptes.insert(etat);
    const StatBon& stat = _description.stat;
    const std::string source =
        source_assurance(_texte("nir").toStdString(), _texte("organisme").toStdString(), _lgo);
    const nlohmann::ordered_json record{{"category", stat.categorie}, {"label", stat.libelles.at(source)},
                                        {"print_state", etat},        {"stat_only", true},
                                        {"interview", stat.interview}, {"score", nullptr}};
    try {
        _on_completed(record);
    } catch (const std::exception& error) {
        journal()->warn("[ENTRETIEN] callback on_completed échoué ({}) : {}", stat.interview,
                        core::capped_for_log(error.what()));
    }
}

} // namespace velmora::vouchers
