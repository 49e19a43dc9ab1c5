#include "entretien/step_specs.h"

#include <set>
#include <utility>

#include "core/text_cap.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien {

const std::vector<ameli::StepItems>& StepSpec::ouinon() const
{
    static const std::vector<ameli::StepItems> none;
    return officielle ? officielle->_ouinon : none;
}

bool has_themes(const std::string& key) { return !interview_entry(key).themes.empty(); }

StepSpec from_official(ameli::StepSpec official)
{
    StepSpec step;
    step.label = official.label;
    step.girerd = official.girerd;
    step.act = official.act;
    step.device = official.device;
    for (const ameli::StepGroup& group : official.groups) {
        step.groups.push_back(QuestionGroup{group.title, group.labels, {}});
    }
    step.fiche_interne = official._fiche_interne;
    step.officielle = std::move(official);
    return step;
}

std::optional<StepSpec> _etape_ameli(const ameli::AmeliFiches* fiches, const std::string& key, int num)
{
    if (fiches == nullptr || !ameli::actif(key)) {
        return std::nullopt;
    }
    try {
        std::optional<ameli::StepSpec> official = fiches->etape(key, num);
        if (!official) {
            return std::nullopt;
        }
        return from_official(std::move(*official));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

StepSpec build_eval_step(const ameli::AmeliFiches* fiches, const std::string& key)
{
    if (std::optional<StepSpec> official = _etape_ameli(fiches, key, 1)) {
        return std::move(*official);
    }
    const EvalSpec& eval = interview_entry(key).eval.value();
    QuestionGroup group{"Évaluation des connaissances", {}, eval.explain};
    for (const ChronicEvalItem& item : eval.items) {
        group.items.push_back(item.text);
    }
    StepSpec step;
    step.label = seq_label(1);
    step.girerd = eval.scored == "girerd";
    step.act = eval.scored == "act";
    step.groups.push_back(std::move(group));
    return step;
}

StepSpec build_thematic_step(const ameli::AmeliFiches* fiches, const std::string& key,
                             const std::vector<std::string>& themes, int num)
{
    if (std::optional<StepSpec> official = _etape_ameli(fiches, key, num)) {
        try {
            ameli::StepSpec marked = *official->officielle;
            ameli::signaler_lacunes(marked, std::set<std::string>(themes.begin(), themes.end()));
            return from_official(std::move(marked));
        } catch (const std::exception& error) {
            log()->debug("[AMELI] lacunes non signalées : {}", core::capped_for_log(error.what()));
            return std::move(*official);
        }
    }
    const AccompanimentEntry& entry = interview_entry(key);
    StepSpec step;
    std::string labels;
    for (const std::string& theme_key : themes) {
        const AccompanimentTheme& theme = entry.themes.at(theme_key);
        labels += (labels.empty() ? "" : " · ") + theme.label;
        step.groups.insert(step.groups.end(), theme.groups.begin(), theme.groups.end());
        step.girerd = step.girerd || theme.girerd;
        step.device = step.device || theme.device;
    }
    step.label = themes.empty() ? seq_label(num) : "Entretien " + std::to_string(num) + " — " + labels;
    return step;
}

StepSpec build_fixed_step(const ameli::AmeliFiches* fiches, const std::string& key, int num)
{
    if (std::optional<StepSpec> official = _etape_ameli(fiches, key, num)) {
        return std::move(*official);
    }
    const FixedStep& fixed = interview_entry(key).steps.at(num);
    StepSpec step;
    step.label = fixed.label;
    step.groups = fixed.groups;
    return step;
}

} // namespace velmora::entretien
