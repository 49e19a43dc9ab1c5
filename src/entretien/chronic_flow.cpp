#include "entretien/chronic_flow.h"

#include <algorithm>
#include <limits>

#include "core/values.h"
#include "entretien/chronic_catalogue.h"

namespace velmora::entretien {

CycleMarks cycle_marks(const nlohmann::json& state)
{
    CycleMarks marks;
    if (!state.is_object()) {
        return marks;
    }
    if (const auto current = state.find("current_step"); current != state.end()) {
        const long long done = core::to_int(*current).value_or(0);
        marks.done = static_cast<int>(std::clamp<long long>(done, std::numeric_limits<int>::min(),
                                                            std::numeric_limits<int>::max()));
    }
    if (const auto next = state.find("next_step"); next != state.end() && next->is_number()) {
        marks.next = next->get<double>();
    }
    return marks;
}

std::string decorate_step(std::string_view label, int num, int done, std::optional<double> next)
{
    std::string decorated(label);
    if (num <= done) {
        decorated += "  ✓ fait";
    } else if (next && *next == static_cast<double>(num)) {
        decorated += "  ▶ à faire";
    }
    return decorated;
}

std::vector<StepEntry> step_entries(const std::string& key)
{
    const AccompanimentEntry& entry = interview_entry(key);
    std::vector<StepEntry> steps;
    if (!entry.themes.empty()) {
        for (int num = 1; num <= 3; ++num) {
            steps.push_back({num, seq_label(num)});
        }
        return steps;
    }
    for (const auto& [num, fixed] : entry.steps) {
        steps.push_back({num, fixed.label});
    }
    return steps;
}

EvaluationGaps gaps_from_ticks(const std::string& key, const std::vector<bool>& ticks)
{
    EvaluationGaps result;
    const AccompanimentEntry& entry = interview_entry(key);
    if (!entry.eval) {
        return result;
    }
    for (std::size_t i = 0; i < entry.eval->items.size(); ++i) {
        const ChronicEvalItem& item = entry.eval->items[i];
        const bool acquired = i < ticks.size() && ticks[i];
        if (item.theme && !acquired) {
            result.gaps.insert(*item.theme);
            result.gap_items.try_emplace(*item.theme, item.text);
        }
    }
    return result;
}

std::vector<std::string> reminder_lines(const std::vector<std::string>& themes,
                                        const std::map<std::string, std::string>& gap_items)
{
    std::vector<std::string> lines;
    for (const std::string& theme : themes) {
        if (const auto found = gap_items.find(theme); found != gap_items.end()) {
            lines.push_back(found->second);
        }
    }
    return lines;
}

std::string step_panel_key(std::string_view key, int num)
{
    return std::string(key) + "#" + std::to_string(num);
}

std::string thematic_panel_key(std::string_view key, int num, const std::vector<std::string>& themes)
{
    std::string joined;
    for (const std::string& theme : themes) {
        if (!joined.empty()) {
            joined += "+";
        }
        joined += theme;
    }
    return step_panel_key(key, num) + "#" + joined;
}

} // namespace velmora::entretien
