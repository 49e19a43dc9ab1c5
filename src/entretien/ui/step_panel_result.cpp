#include "entretien/ui/step_panel.h"

#include <cmath>
#include <exception>

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ameli/ameli_util.h"
#include "ameli/ui/ameli_panneau.h"
#include "ameli/ui/oui_non.h"
#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien {

namespace {

std::string trimmed_text(const QLineEdit* edit) { return edit == nullptr ? std::string() : edit->text().trimmed().toStdString(); }

std::optional<int> act_value(const SegSelect* selector)
{
    const std::optional<std::string>& value = selector->value();
    return value && !value->empty() ? std::optional<int>(std::stoi(*value)) : std::nullopt;
}

nlohmann::ordered_json optional_bool(const std::optional<bool>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

std::vector<bool> StepPanel::eval_bools() const
{
    std::vector<bool> bools;
    if (!_groups.empty()) {
        for (const QCheckBox* box : _groups.front().boxes) {
            bools.push_back(box->isChecked());
        }
    }
    return bools;
}

StepFormData StepPanel::collect()
{
    StepFormData donnees;
    for (const auto& [field_key, edit] : _field_edits) {
        donnees.engine.valeurs[field_key] = trimmed_text(edit);
    }
    donnees.engine.date = QDateTime::currentDateTime();
    donnees.step = _step.label;
    if (_step.girerd) {
        std::vector<std::optional<bool>> scored;
        for (const Toggle* toggle : _toggles) {
            scored.push_back(toggle->value);
        }
        donnees.engine.scored = scored;
    }
    if (_step.act) {
        std::vector<std::optional<int>> act;
        for (const SegSelect* selector : _act) {
            act.push_back(act_value(selector));
        }
        donnees.act = act;
    }
    if (_device != nullptr) {
        donnees.device = _device->value();
    }
    for (const Group& group : _groups) {
        ameli::Checklist checklist{group.title, group.items, {}};
        for (const QCheckBox* box : group.boxes) {
            checklist.coches.push_back(box->isChecked());
        }
        donnees.engine.checklists.push_back(std::move(checklist));
    }
    if (_iv.banner && _services.fiches != nullptr) {
        if (const QLineEdit* watched = field(_iv.banner->field)) {
            donnees.banner_status = _iv.banner->fn(watched->text().toStdString(), *_services.fiches);
        }
    }
    donnees.billing_status = billing_info();
    if (donnees.billing_status) {
        donnees.engine.billing_code = donnees.billing_status->code;
    }
    for (const auto& [text_key, box] : _txt) {
        donnees.engine.valeurs[text_key] = box->toPlainText().trimmed().toStdString();
    }
    if (StepPanelSurface::_ouverts && !StepPanelSurface::_ouverts->empty()) {
        donnees.engine._ouverts = ameli::ui::textes_ouverts(*this);
    }
    if (StepPanelSurface::_complements && !StepPanelSurface::_complements->empty()) {
        std::map<std::string, std::string> complements;
        for (const auto& [cle, input] : *StepPanelSurface::_complements) {
            complements[cle] = input ? trimmed_text(input) : std::string();
        }
        donnees.engine._complements = complements;
    }
    if (StepPanelSurface::_ouinon && !StepPanelSurface::_ouinon->empty()) {
        std::map<ameli::QuestionKey, std::optional<bool>> ouinon;
        for (const auto& [cle, toggle] : *StepPanelSurface::_ouinon) {
            ouinon[cle] = toggle ? toggle->value : std::nullopt;
        }
        donnees.engine._ouinon = ouinon;
    }
    for (const auto& [extra, text] : _ctx_extras) {
        donnees.engine.valeurs.emplace(extra, text);
    }
    // Halves go to the even neighbour: 90 s gives 2, 150 s gives 2, 210 s gives 4.
    const double minutes = std::nearbyint((_now() - _t0) / 60.0);
    donnees.duree_min = std::max(1, static_cast<int>(minutes));
    donnees.engine.valeurs["duree_min"] = std::to_string(donnees.duree_min);
    donnees.engine.duree_min = donnees.duree_min;
    const nlohmann::json& dossier = _dossier_hds();
    if (const auto it = dossier.find("conclusions_cycle"); it != dossier.end() && it->is_array()) {
        donnees._conclusions_cycle = *it;
        donnees.engine._conclusions_cycle = *it;
    }
    return donnees;
}

nlohmann::ordered_json StepPanel::answers()
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    nlohmann::ordered_json champs = nlohmann::ordered_json::object();
    for (const auto& [field_key, edit] : _field_edits) {
        if (std::string text = trimmed_text(edit); !text.empty()) {
            champs[field_key] = text;
        }
    }
    out["champs"] = champs;
    nlohmann::ordered_json textes = nlohmann::ordered_json::object();
    for (const auto& [text_key, box] : _txt) {
        if (const QString text = box->toPlainText().trimmed(); !text.isEmpty()) {
            textes[text_key] = text.toStdString();
        }
    }
    out["textes"] = textes;
    nlohmann::ordered_json ouverts = nlohmann::ordered_json::object();
    if (StepPanelSurface::_ouverts) {
        for (const auto& [cle, input] : *StepPanelSurface::_ouverts) {
            if (std::string text = trimmed_text(input); !text.empty()) {
                ouverts[cle] = text;
            }
        }
    }
    out["ouverts"] = ouverts;
    if (_step.girerd) {
        nlohmann::ordered_json girerd = nlohmann::ordered_json::array();
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < _toggles.size(); ++i) {
            girerd.push_back(optional_bool(_toggles[i]->value));
            items.push_back(std::string(GIRERD_Q.at(i)));
        }
        out["girerd"] = girerd;
        out["girerd_items"] = items;
    }
    if (_step.act) {
        nlohmann::ordered_json act = nlohmann::ordered_json::array();
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < _act.size(); ++i) {
            const std::optional<int> value = act_value(_act[i]);
            act.push_back(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr));
            items.push_back(std::string(ACT_Q.at(i).question));
        }
        out["act"] = act;
        out["act_items"] = items;
    }
    if (_device != nullptr && _device->value()) {
        out["dispositif"] = *_device->value();
    }
    nlohmann::ordered_json checklists = nlohmann::ordered_json::array();
    for (const Group& group : _groups) {
        nlohmann::ordered_json coches = nlohmann::ordered_json::array();
        for (const QCheckBox* box : group.boxes) {
            coches.push_back(box->isChecked());
        }
        checklists.push_back({{"titre", group.title}, {"items", group.items}, {"coches", coches}});
    }
    out["checklists"] = checklists;
    if (_step.officielle && _step.officielle->_module) {
        try {
            const StepFormData donnees = collect();
            const ameli::Answers rep = ameli::util::reponses(*_step.officielle, donnees.engine);
            if (const std::optional<nlohmann::json> conclusion = _step.officielle->_module->conclusion(rep, donnees.engine)) {
                out["conclusion"] = *conclusion;
            }
        } catch (const std::exception& error) {
            log()->warn("[AMELI] conclusion non calculée : {}", core::capped_for_log(error.what()));
        }
    }
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    for (const auto& item : out.items()) {
        const auto& value = item.value();
        const bool empty = value.is_null() || ((value.is_object() || value.is_array() || value.is_string()) && value.empty());
        if (!empty) {
            kept[item.key()] = value;
        }
    }
    return kept;
}

std::string StepPanel::_empreinte_du_formulaire() const
{
    const std::string nom = trimmed_text(field("nom"));
    const std::string prenom = trimmed_text(field("prenom"));
    const std::string naissance = trimmed_text(field("naissance"));
    if (!_ref_provider) {
        return _patient_ref;
    }
    std::string answer;
    try {
        answer = _ref_provider(nom, prenom, naissance).value_or("");
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] empreinte du dossier incalculable : {}", core::capped_for_log(error.what()));
        return _patient_ref;
    }
    if (answer.empty()) {
        log()->warn("[ENTRETIEN] identité du formulaire incomplète (naissance renseignée : {}) — aucun dossier ouvert",
                    naissance.empty() ? "False" : "True");
        return {};
    }
    if (!_patient_ref.empty() && _patient_ref != answer) {
        log()->warn("[ENTRETIEN] identité modifiée dans le formulaire — l'entretien est rattaché à un AUTRE dossier que "
                    "celui du LGO");
    }
    return answer;
}

nlohmann::ordered_json StepPanel::_record_info()
{
    nlohmann::ordered_json scores = nlohmann::ordered_json::object();
    if (_step.girerd) {
        scores["girerd_non"] = std::count_if(_toggles.begin(), _toggles.end(),
                                             [](const Toggle* t) { return t->value == false; });
    }
    if (_step.act) {
        int total = 0;
        for (const SegSelect* selector : _act) {
            total += act_value(selector).value_or(0);
        }
        scores["act"] = total;
    }
    nlohmann::ordered_json gaps = nlohmann::ordered_json::array();
    if (_num == 1 && _iv.eval) {
        if (_step.officielle && _step.officielle->_module) {
            // An official evaluation: its module names the gaps from the answers.
            const StepFormData donnees = collect();
            for (const std::string& gap :
                 _step.officielle->_module->lacunes(ameli::util::reponses(*_step.officielle, donnees.engine), donnees.engine)) {
                gaps.push_back(gap);
            }
        } else {
            const std::vector<bool> bools = eval_bools();
            for (std::size_t i = 0; i < _iv.eval->items.size(); ++i) {
                const auto& theme = _iv.eval->items[i].theme;
                if (theme && !(i < bools.size() && bools[i])) {
                    gaps.push_back(*theme);
                }
            }
        }
    }
    const std::optional<StepBilling> billing = billing_info();
    std::string family;
    if (_iv.billing.family_fn != nullptr && _iv.billing.field && field(*_iv.billing.field) != nullptr
        && _services.fiches != nullptr) {
        try {
            family = _iv.billing.family_fn(field(*_iv.billing.field)->text().toStdString(), *_services.fiches)
                         .first.value_or("");
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] famille de facturation indéterminée : {}", core::capped_for_log(error.what()));
        }
    }
    nlohmann::ordered_json complements = nlohmann::ordered_json::object();
    if (StepPanelSurface::_complements) {
        for (const auto& [cle, input] : *StepPanelSurface::_complements) {
            if (std::string text = trimmed_text(input); !text.empty()) {
                complements[cle] = text;
            }
        }
    }
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["category"] = _iv.done_cat;
    info["label"] = _iv.done_label;
    info["interview"] = _key;
    info["interview_key"] = _key;
    info["step"] = _num;
    info["themes"] = _themes;
    info["gaps"] = gaps;
    info["scores"] = scores;
    info["complements"] = complements;
    info["billing_code"] = billing ? nlohmann::ordered_json(billing->code) : nlohmann::ordered_json(nullptr);
    info["billing_amount"] = billing && billing->montant ? nlohmann::ordered_json(*billing->montant) : nlohmann::ordered_json(nullptr);
    info["billing_family"] = family;
    info["answers"] = answers();
    info["patient_ref"] = _empreinte_du_formulaire();
    info["patient_nom"] = trimmed_text(field("nom"));
    info["patient_prenom"] = trimmed_text(field("prenom"));
    info["patient_naissance"] = trimmed_text(field("naissance"));
    info["billed"] = false;
    return info;
}

void StepPanel::_generate()
{
    std::vector<std::filesystem::path> produced;
    std::filesystem::path main_path;
    try {
        const StepFormData donnees = collect();
        if (_services.build_pdf) {
            main_path = _services.build_pdf(donnees, _iv.out_dir, _key, _num, _step, _reminders, &produced);
        } else {
            StepSheetServices sheet;
            if (_services.ameli != nullptr) {
                sheet.official_forms = official_forms_of(*_services.ameli);
            }
            main_path = build_step_pdf(donnees, _iv.out_dir, _key, _num, _step, _reminders, &produced, sheet);
        }
    } catch (const std::exception& error) {
        _services.panel.messages->warning(this, QString::fromStdString(_iv.title),
                                          QString::fromUtf8("Échec de la génération du PDF :\n%1").arg(QString::fromUtf8(error.what())));
        return;
    }
    if (_on_completed && !_reported) {
        _reported = true;
        try {
            _on_completed(_record_info());
        } catch (const std::exception&) {
            log()->warn("[ENTRETIEN] résultat de l'entretien non transmis : {}",
                        core::capped_for_log(core::exception_text(std::current_exception())));
        }
    }
    _t0 = _now();

    // The box counts and names every file written; Ouvrir and Imprimer act on the official forms when the step
    // keeps its own sheet for the pharmacy, else on every file.
    std::vector<std::filesystem::path> shown;
    for (const auto& path : produced) {
        if (core::utf8_of_path(path.filename()).starts_with("AMELI_")) {
            shown.push_back(path);
        }
    }
    std::vector<std::filesystem::path> written = shown;
    for (const auto& path : produced) {
        if (std::find(written.begin(), written.end(), path) == written.end()) {
            written.push_back(path);
        }
    }
    if (written.empty()) {
        written.push_back(main_path);
    }
    if (_step.fiche_interne || shown.empty()) {
        shown = written;
    }
    QString text;
    if (written.size() > 1) {
        QStringList names;
        for (const auto& path : written) {
            names << QString::fromStdString(core::utf8_of_path(path.filename()));
        }
        text = QStringLiteral("%1 fiches enregistrées :\n%2\n\nDossier : %3")
                   .arg(written.size())
                   .arg(names.join(QStringLiteral("\n")),
                        QString::fromStdString(core::utf8_of_path(written.front().parent_path())));
        if (shown.size() < written.size()) {
            text += shown.size() > 1
                ? QStringLiteral("\n\nOuvrir et Imprimer : les %1 formulaires officiels.").arg(shown.size())
                : QStringLiteral("\n\nOuvrir et Imprimer : le formulaire officiel.");
        }
    } else {
        text = QStringLiteral("Fiche enregistrée :\n%1")
                   .arg(QString::fromStdString(core::utf8_of_path(written.front())));
    }
    const PanelMessages::Choix choix = _services.panel.messages->fiche_enregistree(this, text);
    if (choix == PanelMessages::Choix::Fermer) {
        return;
    }
    const SheetAction& action = choix == PanelMessages::Choix::Ouvrir ? _services.panel.open : _services.panel.print;
    for (const auto& path : shown) {
        if (!action || !action(core::utf8_of_path(path), this)) {
            return;
        }
    }
    close();
}

} // namespace velmora::entretien
