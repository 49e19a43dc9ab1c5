// The conclusions form of the oral anticancer sequence: today's column as it travels to the health-data record,
// and the form filled by accumulation (earlier columns from that record, today's from today's answers).

#include <QString>

#include "ameli/ameli_anticancer.h"
#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"
#include "core/values.h"

namespace velmora::ameli::anticancer {

nlohmann::json conclusion(int num, const Answers& rep, const StepFormData& data)
{
    nlohmann::json record = nlohmann::json::object();
    record["etape"] = std::to_string(num);
    record["date"] = _date(data);
    if (const std::string texte = synthese(num, data); !texte.empty()) {
        record["synthese"] = texte;
    }
    if (const long long duree = _entier(data.duree_min).value_or(0); duree > 0) {
        record["duree_min"] = std::to_string(duree);
    }
    std::string appreciation
        = QString::fromStdString(reponse::texte(rep, "conclusion.appreciation")).trimmed().toStdString();
    if (appreciation.empty()) {
        appreciation = appreciation_auto(num, rep);
    }
    if (const std::string cut = util::court(appreciation, limites::appreciation); !cut.empty()) {
        record["appreciation"] = cut;
    }
    for (const char* q : QUESTIONS_OUI_NON) {
        if (const std::optional<bool> etat = _ternaire(rep, data, std::string("conclusion.") + q)) {
            record[q] = *etat ? "oui" : "non";
        }
    }
    return record;
}

FormValues _colonne(const std::map<std::string, std::vector<std::string>>& etats, int num,
                    const nlohmann::json& col_valeurs)
{
    const Colonne& col = colonne(num);
    FormValues out = FormValues::object();
    if (const std::string texte = core::py_text_if_truthy(col_valeurs, "synthese"); !texte.empty()) {
        out[col.synthese] = util::court(texte, limites::synthese);
    }
    if (const std::string texte = core::py_text_if_truthy(col_valeurs, "appreciation"); !texte.empty()) {
        out[col.appreciation] = util::court(texte, limites::appreciation);
    }
    const std::map<std::string, const char*> cases{
        {"accompagnant", col.accompagnant}, {"orientation", col.orientation}, {"contact", col.contact}};
    for (const char* q : QUESTIONS_OUI_NON) {
        const std::string value
            = QString::fromStdString(core::py_text_unless_none(col_valeurs, q)).trimmed().toLower().toStdString();
        if (value != "oui" && value != "non") {
            continue;
        }
        const char* champ = cases.at(q);
        if (const std::optional<std::string> state = util::cocher(etats, champ, value == "oui")) {
            out[champ] = *state;
        }
    }
    return out;
}

FormValues _valeurs_conclusion(int num, const Answers& rep, const StepFormData& data,
                               const std::vector<CatalogueField>& catalogue)
{
    const auto etats = util::etats_par_champ(catalogue);
    FormValues out = FormValues::object();
    const auto fusionner = [&out](const FormValues& values) {
        for (const auto& [champ, value] : values.items()) {
            out[champ] = value;
        }
    };
    if (data._conclusions_cycle && data._conclusions_cycle->is_array()) {
        for (const nlohmann::json& entry : *data._conclusions_cycle) {
            if (!entry.is_object()) {
                continue;
            }
            const std::optional<long long> etape = _entier(core::member_or_null(entry, "etape"));
            if (!etape || *etape < 1 || *etape > 3 || *etape == num) {
                continue;
            }
            fusionner(_colonne(etats, static_cast<int>(*etape), entry));
        }
    }
    fusionner(_colonne(etats, num, conclusion(num, rep, data)));
    return out;
}

} // namespace velmora::ameli::anticancer
