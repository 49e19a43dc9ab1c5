#include "entretien/kit_ccr_rules.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace velmora::entretien {

bool kit_ccr_bloquant(std::string_view level)
{
    return std::any_of(KIT_CCR_VERDICTS.begin(), KIT_CCR_VERDICTS.end(),
                       [level](const VerdictBloquant& verdict) { return verdict.key == level; });
}

std::optional<long> _kit_ccr_age(const std::optional<std::string>& value)
{
    if (!value) {
        return std::nullopt;
    }
    const std::string text = core::python_trimmed_utf8(*value);
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) {
        return std::nullopt;
    }
    constexpr long SATURATION = 1'000'000'000;
    long number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        number = std::min(SATURATION, number * 10 + (text[i] - '0'));
    }
    return text[0] == '-' ? -number : number;
}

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
            const VerdictBloquant& verdict = KIT_CCR_VERDICTS[q];
            return {.level = std::string(question.key),
                    .titre = std::string(verdict.titre),
                    .texte = std::string(verdict.texte),
                    .block_days = verdict.block_days,
                    .motifs = std::move(motifs)};
        }
    }
    if (const auto years = _kit_ccr_age(age); years && (*years < KIT_CCR_AGE_MIN || *years > KIT_CCR_AGE_MAX)) {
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
