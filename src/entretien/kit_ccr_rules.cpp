#include "entretien/kit_ccr_rules.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace velmora::entretien {

namespace kit_ccr_detail {

struct VerdictQuestion {
    std::string_view key;
    std::string_view titre;
    std::string_view texte;
    int block_days;
};

constexpr std::array<VerdictQuestion, 3> KIT_CCR_VERDICTS {{
    {"symptomes", "Ne pas remettre le kit",
     "Symptômes : orienter rapidement vers le médecin traitant (une coloscopie peut être nécessaire).", 365},
    {"antecedents", "Ne pas remettre le kit",
     "Risque élevé ou très élevé : le test ne convient pas, suivi spécifique (coloscopie). Orienter vers le "
     "médecin traitant ou le gastro-entérologue.",
     1825},
    {"examens", "Pas de kit pour le moment",
     "Examen récent ou prévu : le test n'est pas utile aujourd'hui. Le proposer de nouveau à l'échéance.", 730},
}};

// The age as a whole number (an optional sign, then digits), or nothing.
std::optional<long> whole_number(const std::optional<std::string>& age)
{
    if (!age) {
        return std::nullopt;
    }
    const std::string text = core::python_trimmed_utf8(*age);
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) {
        return std::nullopt;
    }
    // Leading zeros do not count; a number too long to hold is far outside any age range, so it saturates.
    constexpr long SATURATION = 1'000'000'000;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = std::min(SATURATION, value * 10 + (text[i] - '0'));
    }
    return text[0] == '-' ? -value : value;
}

} // namespace kit_ccr_detail

KitCcrVerdict kit_ccr_verdict(const KitCcrCoches& coches, const KitCcrAucun& aucun,
                              const std::optional<std::string>& age)
{
    for (std::size_t q = 0; q < KIT_CCR_QUESTIONS.size(); ++q) {
        const QuestionKitCcr& question = KIT_CCR_QUESTIONS[q];
        const auto ticked = coches.find(question.key);
        if (ticked == coches.end()) {
            continue;
        }
        std::vector<std::string> motifs;
        for (const Champ& item : question.items) {
            if (ticked->second.contains(item.key)) {
                motifs.emplace_back(item.label);
            }
        }
        if (!motifs.empty()) {
            const auto& verdict = kit_ccr_detail::KIT_CCR_VERDICTS[q];
            return {.level = std::string(question.key),
                    .titre = std::string(verdict.titre),
                    .texte = std::string(verdict.texte),
                    .block_days = verdict.block_days,
                    .motifs = std::move(motifs)};
        }
    }
    if (const auto years = kit_ccr_detail::whole_number(age); years && (*years < 50 || *years > 74)) {
        return {.level = "hors_age",
                .titre = "Hors dépistage organisé",
                .texte = "Le kit s'adresse aux personnes de 50 à 74 ans."};
    }
    int unanswered = 0;
    for (const QuestionKitCcr& question : KIT_CCR_QUESTIONS) {
        const auto it = aucun.find(question.key);
        if (it == aucun.end() || !it->second) {
            ++unanswered;
        }
    }
    if (unanswered == 0) {
        return {.level = "eligible",
                .titre = "Patient éligible : remettre le kit",
                .texte = "Les trois attestations sont cochées."};
    }
    return {.level = "incomplet",
            .titre = "Questionnaire à compléter",
            .texte = std::to_string(unanswered) + " question" + (unanswered > 1 ? "s" : "") + " sans réponse."};
}

nlohmann::ordered_json kit_ccr_answers(const KitCcrCoches& coches, const KitCcrAucun& aucun, const ChampsFiche& champs,
                                       const std::optional<KitCcrVerdict>& verdict)
{
    nlohmann::ordered_json answers = nlohmann::ordered_json::object();
    nlohmann::ordered_json checklists = nlohmann::ordered_json::array();
    for (const QuestionKitCcr& question : KIT_CCR_QUESTIONS) {
        const auto ticked = coches.find(question.key);
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        nlohmann::ordered_json ticks = nlohmann::ordered_json::array();
        for (const Champ& item : question.items) {
            items.push_back(std::string(item.label));
            ticks.push_back(ticked != coches.end() && ticked->second.contains(item.key));
        }
        items.push_back(std::string(question.aucun));
        const auto attested = aucun.find(question.key);
        ticks.push_back(attested != aucun.end() && attested->second);
        checklists.push_back({{"titre", std::string(question.titre)}, {"items", items}, {"coches", ticks}});
    }
    answers["checklists"] = std::move(checklists);
    // The panel's fields in their on-screen order, then any other key.
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    const auto keep = [&kept](const std::string& key, const std::string& text) {
        if (std::string trimmed = core::python_trimmed_utf8(text); !trimmed.empty() && !kept.contains(key)) {
            kept[key] = std::move(trimmed);
        }
    };
    for (const Champ& field : KIT_CCR_FIELDS) {
        if (const auto it = champs.find(field.key); it != champs.end()) {
            keep(it->first, it->second);
        }
    }
    for (const auto& [key, text] : champs) {
        keep(key, text);
    }
    if (!kept.empty()) {
        answers["champs"] = std::move(kept);
    }
    if (verdict) {
        answers["ouverts"] = {{"verdict", verdict->level}, {"conduite", verdict->titre}};
    }
    return answers;
}

} // namespace velmora::entretien
