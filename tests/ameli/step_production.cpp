#include "step_production.h"

#include <algorithm>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include "ameli/ameli_pdf.h"
#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_production.h"
#include "ameli/step_module.h"
#include "ameli_fixtures.h"

namespace velmora::ameli::fixtures {

StepFormData full_context()
{
    StepFormData data;
    data.valeurs = {{"nom", "DURAND"},
                    {"prenom", "Zoé"},
                    {"naissance", "02/07/1951"},
                    {"num_secu", "2 51 07 75 123 456 78"},
                    {"adresse", "3 place du Marché, 12345 Exempleville"},
                    {"age", "73"},
                    {"poids", "64"},
                    {"molecule", "warfarine"},
                    {"prescripteur", "Dr Exemple"},
                    {"medecin", "Dr Exemple"},
                    {"pharmacien", "Mme Officine"},
                    {"pharmacie", "Pharmacie du Marché"},
                    {"alertes", "Saignement de nez"},
                    {"actions", "Carnet remis"},
                    {"conclusions", "A revoir dans un mois"}};
    data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 15));
    data.duree_min = 37;
    data.scored = std::vector<std::optional<bool>> {false, true, false, false, true, false};
    data.billing_code = "AKI";
    return data;
}

const std::vector<std::string>& notes_du_type(const std::string& cle)
{
    static const std::map<std::string, std::vector<std::string>> notes {
        {"avk", {"conclusions", "alertes", "actions"}},
        {"aod", {"conclusions", "alertes", "actions"}},
        {"asthme", {"conclusions", "actions"}},
        {"anticancer", {"conclusions", "alertes", "actions", "echanges"}}};
    return notes.at(cle);
}

std::vector<QuestionKey> free_input_keys(const StepSpec& step)
{
    std::vector<QuestionKey> out;
    for (const StepItems& items : step._ouinon) {
        for (const StepItemRef& item : items) {
            if (item->ouvert) {
                out.push_back(item->cle);
            }
        }
    }
    return out;
}

StepSpec shipped_step(const std::string& cle, int num)
{
    const AmeliFiches fiches(shipped_ameli(), compiled_step_modules());
    const std::optional<StepSpec> step = fiches.etape(cle, num);
    if (!step) {
        throw std::runtime_error("step not built");
    }
    return *step;
}

StepFormData with_ticked(const StepSpec& step, StepFormData data, const std::vector<QuestionKey>& oui)
{
    data.checklists.clear();
    for (std::size_t g = 0; g < step._ouinon.size(); ++g) {
        Checklist list {.title = step.groups[g].title, .labels = step.groups[g].labels};
        for (const StepItemRef& item : step._ouinon[g]) {
            list.coches.push_back(std::find(oui.begin(), oui.end(), item->cle) != oui.end());
        }
        data.checklists.push_back(std::move(list));
    }
    return data;
}

std::vector<QuestionKey> toggle_keys(const StepSpec& step)
{
    std::vector<QuestionKey> out;
    for (const StepItems& items : step._ouinon) {
        for (const StepItemRef& item : items) {
            if (!item->ouvert) {
                out.push_back(item->cle);
            }
        }
    }
    return out;
}

void produce_step(ProducedStep& out, const std::string& cle, int num, StepFormData data,
                  const std::vector<QuestionKey>& oui, const ProductionOptions& options)
{
    const AmeliFiches fiches(shipped_ameli(), compiled_step_modules());
    const std::optional<StepSpec> step = fiches.etape(cle, num);
    if (!step) {
        throw std::runtime_error("step not built");
    }
    data = with_ticked(*step, std::move(data), oui);
    const auto cleaner = [](const std::optional<std::string>& name) { return name.value_or("anonyme"); };
    out.paths = produire(fiches, data, std::filesystem::path(out.dir.path().toStdString()) / cle, cle, num, *step,
                         cleaner, options);
}

std::set<std::string> field_names(const std::filesystem::path& pdf)
{
    QPDF doc;
    doc.processFile(pdf.string().c_str());
    std::set<std::string> out;
    for (QPDFObjectHandle widget : _widgets(doc)) {
        out.insert(_nom_complet(widget));
    }
    return out;
}

std::map<std::string, std::string> field_values(const std::filesystem::path& pdf)
{
    QPDF doc;
    doc.processFile(pdf.string().c_str());
    std::map<std::string, std::string> out;
    for (QPDFObjectHandle widget : _widgets(doc)) {
        QPDFObjectHandle value = QPDFFormFieldObjectHelper(widget).getInheritableFieldValue("/V");
        if (value.isName()) {
            if (value.getName() != "/Off") {
                out[_nom_complet(widget)] = value.getName().substr(1);
            }
        } else if (value.isString()) {
            out[_nom_complet(widget)] = value.getUTF8Value();
        }
    }
    return out;
}

} // namespace velmora::ameli::fixtures
