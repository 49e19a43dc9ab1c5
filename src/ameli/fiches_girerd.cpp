#include "ameli/fiches_girerd.h"

#include <array>
#include <map>
#include <string_view>

#include "ameli/fiches_catalogue.h"

namespace velmora::ameli {

namespace {

constexpr std::array<std::string_view, 4> GIRERD_ADRESSE{"avez vous", "vous est il", "pensez vous",
                                                         "vous etes vous"};

const std::array<std::vector<std::string_view>, 6>& GIRERD_MOTS()
{
    static const std::array<std::vector<std::string_view>, 6> rows{{
        {"matin"},
        {"panne"},
        {"retard"},
        {"memoire"},
        {"mal que de bien", "nefaste", "plus de mal"},
        {"trop de"},
    }};
    return rows;
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

bool is_button_nature(const std::string& nature)
{
    return nature == "ouinon" || nature == "partage";
}

} // namespace

std::optional<int> indice_girerd(const std::optional<std::string>& question)
{
    const std::string q = _norm(question);
    bool addressed = false;
    for (const std::string_view phrase : GIRERD_ADRESSE) {
        addressed = addressed || contains(q, phrase);
    }
    if (!addressed) {
        return std::nullopt;
    }
    const auto& rows = GIRERD_MOTS();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const std::string_view word : rows[i]) {
            if (contains(q, word)) {
                return static_cast<int>(i);
            }
        }
    }
    return std::nullopt;
}

bool fiche_a_girerd(const AmeliFiches& fiches, const FormId& fiche)
{
    for (const CatalogueField& field : fiches.champs(fiche)) {
        if (indice_girerd(field.question.value_or(std::string())).has_value()) {
            return true;
        }
    }
    return false;
}

FormValues _valeurs_girerd(const std::vector<CatalogueField>& liste_champs, const StepFormData& data)
{
    const std::vector<std::optional<bool>> answers = data.scored.value_or(std::vector<std::optional<bool>>{});
    FormValues out = FormValues::object();
    int favourable = 0;
    for (const CatalogueField& field : liste_champs) {
        const std::optional<int> i = indice_girerd(requis(field.question, "question"));
        if (!i || !is_button_nature(requis(field.nature, "nature"))
            || static_cast<std::size_t>(*i) >= answers.size()) {
            continue;
        }
        const std::optional<bool> rep = answers[static_cast<std::size_t>(*i)];
        if (!rep) {
            continue;
        }
        const std::vector<std::string>& etats = requis(field.etats, "etats");
        if (etats.size() < 2) {
            continue;
        }
        out[requis(field.champ, "champ")] = *rep ? etats[0] : etats[1];
        if (!*rep) {
            ++favourable;
        }
    }
    bool any_answer = false;
    for (const std::optional<bool>& answer : answers) {
        any_answer = any_answer || answer.has_value();
    }
    for (const CatalogueField& field : liste_champs) {
        if (!_norm(requis(field.question, "question")).starts_with("total reponse")) {
            continue;
        }
        const std::vector<std::string>& etats = requis(field.etats, "etats");
        if (etats.size() < 3 || !any_answer) {
            continue;
        }
        const std::size_t verdict = favourable == 6 ? 0 : (favourable >= 4 ? 1 : 2);
        out[requis(field.champ, "champ")] = etats[verdict];
    }
    return out;
}

std::optional<std::string> theme_de_fiche(const FormId& fiche)
{
    static const std::map<std::string, std::string> table{
        {"avk/02_surveillance", "surveillance"},     {"avk/03_observance", "observance"},
        {"avk/04_effets", "securite"},               {"avk/05_vie_quotidienne", "vie_quotidienne"},
        {"aod/02_observance", "observance"},         {"aod/03_surveillance", "surveillance"},
        {"aod/04_effets", "interactions"},           {"aod/05_vie_quotidienne", "vie_quotidienne"},
        {"asthme/02_principes", "principes"},        {"asthme/03_inhalation", "technique"},
        {"asthme/04_effets", "effets_declencheurs"}, {"asthme/06_facteurs", "effets_declencheurs"},
        {"asthme/05_observance", "observance"},
    };
    const auto it = table.find(fiche);
    return it == table.end() ? std::nullopt : std::optional(it->second);
}

StepSpec& signaler_lacunes(StepSpec& step, const std::optional<std::set<std::string>>& themes)
{
    if (!themes || themes->empty() || step._ouinon.size() != step.groups.size()) {
        return step;
    }
    std::vector<StepGroup> marked;
    for (std::size_t i = 0; i < step.groups.size(); ++i) {
        StepGroup group = step.groups[i];
        bool gap = false;
        for (const StepItemRef& item : step._ouinon[i]) {
            const std::optional<std::string> theme = item->fiche.empty() ? std::nullopt : theme_de_fiche(item->fiche);
            gap = gap || (theme && themes->contains(*theme));
        }
        if (gap) {
            group.title = MARQUE_LACUNE + group.title;
        }
        marked.push_back(std::move(group));
    }
    step.groups = std::move(marked);
    return step;
}

} // namespace velmora::ameli
