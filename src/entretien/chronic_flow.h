#pragma once

// The decisions of the chronic-care flow, from the ENTRETIEN menu to a step panel: the steps a kind offers and
// their cycle marks, the evaluation gaps read from the ticks of an evaluation, the reminder lines of a thematic
// step and the keys under which the flow keeps its panels. Pure functions over the catalogue `INTERVIEWS`.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::entretien {

// The themes the patient did not master at the evaluation, and the reminder line (the text of one evaluation
// item) of each.
struct EvaluationGaps {
    std::set<std::string> gaps{};
    std::map<std::string, std::string> gap_items{};

    bool operator==(const EvaluationGaps&) const = default;
};

// Where the patient stands in the cycle of a kind: the last step done (0 for none) and the step expected next.
struct CycleMarks {
    int done = 0;
    std::optional<double> next{};
};

// `current_step` as a whole number (0 when missing, null, 0, empty or not a number) and `next_step` when it is
// a number.
CycleMarks cycle_marks(const nlohmann::json& state);

// `_decorate_step`: the label followed by "  ✓ fait" for a step done, else by "  ▶ à faire" for the step
// expected next, else unchanged.
std::string decorate_step(std::string_view label, int num, int done, std::optional<double> next);

struct StepEntry {
    int num = 0;
    std::string label{};
};

// The steps of a kind in the step menu: 1, 2 and 3 with the sequence labels for a kind with themes, else the
// fixed interviews of the catalogue in ascending order.
std::vector<StepEntry> step_entries(const std::string& key);

// The gaps of an evaluation from its first group's ticks: each themed item not ticked (an item beyond the ticks
// counts as not ticked) makes its theme a gap, whose reminder is the first such item's text.
EvaluationGaps gaps_from_ticks(const std::string& key, const std::vector<bool>& ticks);

// One line per theme of `themes`, in its order, that has a reminder in `gap_items`.
std::vector<std::string> reminder_lines(const std::vector<std::string>& themes,
                                        const std::map<std::string, std::string>& gap_items);

// "avk#1", "anticancer#2": the key of an evaluation or fixed step panel.
std::string step_panel_key(std::string_view key, int num);
// "avk#2#observance+surveillance" ("avk#2#" without theme): the key of a thematic step panel.
std::string thematic_panel_key(std::string_view key, int num, const std::vector<std::string>& themes);

} // namespace velmora::entretien
