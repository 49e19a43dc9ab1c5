#include "entretien/ui/entretien_controller.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QString>

#include "core/gui_handoff.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "entretien/entretien_log.h"
#include "entretien/identite_lgo.h"
#include "ui/shell/field_value.h"

// The controller's identity completion: a docked panel's empty identity inputs asked of the pharmacy software
// off the GUI thread, the answer brought back by the queued _lgoLu and written only while it is the latest
// lookup and the panel still shows the same patient.

namespace velmora::entretien {

namespace {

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

void lancer_thread_lgo(std::function<void()> body)
{
    core::run_detached("entretien-lgo", std::move(body), {.logger = log(), .reporter = {}});
}

} // namespace

void EntretienController::_completer_par_lgo(InterviewPanel* panel)
{
    if (!_assurance_provider || panel == nullptr) {
        return;
    }
    const std::optional<SaisiesPanneau> fields = panel->_fields();
    if (!fields) {
        return;
    }
    IdentLgo ident{texte_saisie(*fields, "nom"), texte_saisie(*fields, "prenom")};
    if (ident.nom.empty() || ident.prenom.empty()) {
        return;
    }
    const SaisiesPanneau complements = panel->_complements();
    if (cibles_lgo(textes(*fields), textes(complements)).empty()) {
        return;
    }
    const int gen = ++_lgo_gen;
    const std::string naissance = texte_saisie(*fields, "naissance");
    QPointer<EntretienController> self(this);
    QPointer<InterviewPanel> cible(panel);
    auto lecture = [self = std::move(self), cible = std::move(cible), gen, ident, naissance,
                    provider = _assurance_provider]() mutable {
        nlohmann::ordered_json res = nlohmann::ordered_json::object();
        try {
            nlohmann::ordered_json answer = provider(ident.nom, ident.prenom, naissance);
            if (!answer.is_null()) {
                res = std::move(answer);
            }
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] lecture LGO : {}", core::capped_for_log(error.what()));
        }
        QCoreApplication* const app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        core::post_to_gui(
            app,
            [self = std::move(self), cible = std::move(cible), gen, ident = std::move(ident), res = std::move(res)] {
                if (self) {
                    Q_EMIT self->_lgoLu(cible, gen, ident, res);
                }
            });
    };
    if (_lancer_lgo) {
        _lancer_lgo(std::move(lecture));
    } else {
        lancer_thread_lgo(std::move(lecture));
    }
}

void EntretienController::_sur_lgo(QPointer<InterviewPanel> panel, int gen, const IdentLgo& ident,
                                   const nlohmann::ordered_json& res)
{
    if (gen != _lgo_gen || !panel) {
        return;
    }
    const SaisiesPanneau fields = panel->_fields().value_or(SaisiesPanneau{});
    if (texte_saisie(fields, "nom") != ident.nom || texte_saisie(fields, "prenom") != ident.prenom) {
        return;
    }
    const SaisiesPanneau complements = panel->_complements();
    const auto ecritures = ecritures_lgo(valeurs_lgo(res), textes(fields), textes(complements));
    for (const EcritureLgo& ecriture : ecritures) {
        const SaisiesPanneau& saisies = ecriture.cible == EcritureLgo::Cible::champ ? fields : complements;
        ui::show_from_start(*saisies.at(ecriture.cle), QString::fromStdString(ecriture.valeur));
    }
    log()->info("[ENTRETIEN] lecture LGO status={}, {} champ(s) remplis",
                core::capped_for_log(core::py_value_text(core::member_or_null(res, "status"))), ecritures.size());
}

} // namespace velmora::entretien
