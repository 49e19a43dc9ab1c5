#include "entretien/ui/entretien_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "entretien/entretien_log.h"
#include "entretien/ui/chooser.h"
#include "entretien/ui/panel_support.h"
#include "entretien/ui/toggle.h"

// The interview panel's ending: the identity typed and its fingerprint, the questionnaire (InterviewAnswers)
// and the sheet record, the generation that writes the sheet before reporting once, closing and docking.

namespace velmora::entretien {

namespace {

std::string trimmed(const QPlainTextEdit* box)
{
    return box->toPlainText().trimmed().toStdString();
}

nlohmann::ordered_json reponse(const std::optional<bool>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

std::optional<SaisiesPanneau> EntretienPanel::_fields() const
{
    SaisiesPanneau fields;
    for (const auto& [key, input] : _saisies) {
        fields.emplace(key, input);
    }
    return fields;
}

std::tuple<std::string, std::string, std::string> EntretienPanel::_identite_du_formulaire() const
{
    return {texte_saisi(_saisie("nom")), texte_saisi(_saisie("prenom")), texte_saisi(_saisie("naissance"))};
}

std::string EntretienPanel::_empreinte_du_formulaire() const
{
    const auto [nom, prenom, naissance] = _identite_du_formulaire();
    return empreinte(_ref_provider, nom, prenom, naissance, "[ENTRETIEN] empreinte du dossier incalculable : {}");
}

InterviewAnswers EntretienPanel::answers() const
{
    InterviewAnswers answers = InterviewAnswers::object();
    nlohmann::ordered_json champs = nlohmann::ordered_json::object();
    for (const auto& [key, input] : _saisies) {
        if (std::string text = texte_saisi(input); !text.empty()) {
            champs[key] = std::move(text);
        }
    }
    answers["champs"] = std::move(champs);
    nlohmann::ordered_json textes = nlohmann::ordered_json::object();
    for (const auto& [key, box] : _txt) {
        if (std::string text = trimmed(box); !text.empty()) {
            textes[key] = std::move(text);
        }
    }
    answers["textes"] = std::move(textes);
    if (_spec.scored) {
        nlohmann::ordered_json girerd = nlohmann::ordered_json::array();
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        const std::vector<std::string>& questions = _spec.scored->questions;
        for (std::size_t i = 0; i < _toggles.size(); ++i) {
            girerd.push_back(reponse(_toggles[i]->value));
            if (i < questions.size()) {
                items.push_back(questions[i]);
            }
        }
        answers["girerd"] = std::move(girerd);
        answers["girerd_items"] = std::move(items);
    }
    nlohmann::ordered_json checklists = nlohmann::ordered_json::array();
    for (const CheckGroup& group : _check_groups) {
        std::vector<bool> ticks;
        for (const QCheckBox* box : group.boxes) {
            ticks.push_back(box->isChecked());
        }
        checklists.push_back(checklist_answer(group.titre, group.items, ticks));
    }
    answers["checklists"] = std::move(checklists);
    return sans_sections_vides(std::move(answers));
}

FicheEntretien EntretienPanel::collect() const
{
    FicheEntretien fiche;
    for (const auto& [key, input] : _saisies) {
        fiche.champs[key] = texte_saisi(input);
    }
    fiche.date = maintenant(*_services.clock);
    if (_spec.scored) {
        fiche.scored = _reponses();
    }
    for (const CheckGroup& group : _check_groups) {
        ChecklistEntry entry{.titre = group.titre, .items = group.items, .coches = {}};
        for (const QCheckBox* box : group.boxes) {
            entry.coches.push_back(box->isChecked());
        }
        fiche.checklists.push_back(std::move(entry));
    }
    for (const auto& [key, box] : _txt) {
        fiche.textes[key] = trimmed(box);
    }
    if (_spec.dynamic_banner) {
        fiche.vaccine_status = _compute_banner();
    }
    return fiche;
}

void EntretienPanel::_generate()
{
    std::filesystem::path path;
    const std::optional<std::string> failure
        = produire_document("[ENTRETIEN] génération PDF échouée : {}", _spec.out_dir,
                            [&] { path = _spec.pdf_builder(collect(), _spec.out_dir); });
    if (failure) {
        _services.messages->warning(this, QString::fromStdString(_spec.title),
                                    QStringLiteral("Échec de la génération du PDF :\n") + QString::fromStdString(*failure));
        return;
    }
    if (_on_completed && !_reported) {
        _reported = true;
        const std::optional<std::string> report_failure = core::failure_text_of([&] {
            const auto [nom, prenom, naissance] = _identite_du_formulaire();
            const InterviewResult result{
                .category = _spec.done_category,
                .label = _spec.done_label,
                .interview = _spec.key,
                .score = _spec.scored ? std::optional(compute_pomi_score(_reponses())) : std::nullopt,
                .answers = answers(),
                .patient_ref = _empreinte_du_formulaire(),
                .patient_nom = nom,
                .patient_prenom = prenom,
                .patient_naissance = naissance,
            };
            _on_completed(result.to_json());
        });
        if (report_failure) {
            log()->warn("[ENTRETIEN] callback on_completed échoué : {}", core::capped_for_log(*report_failure));
        }
    }
    proposer_fiche(this, _services, path, QStringLiteral("Fiche d'entretien enregistrée :\n%1"));
}

void EntretienPanel::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    InterviewPanel::closeEvent(event);
}

void EntretienPanel::show_next_to(QWidget* handle)
{
    detail::_place_next_to(this, handle, _s);
}

} // namespace velmora::entretien
