#include "catalogue_lint.h"

#include <algorithm>
#include <optional>
#include <set>

#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_girerd.h"

namespace velmora::ameli::fixtures {

namespace {

const std::set<std::string> FAVOURABLE{"A", "OUI", "Oui", "oui"};
const std::set<std::string> UNFAVOURABLE{"NA", "NON", "Non", "non"};
const std::set<std::string> ASTHMA_TYPED{"asthme/02_principes", "asthme/03_inhalation", "asthme/05_observance"};

std::optional<std::string> text_of(const nlohmann::json& entry, const char* key)
{
    if (!entry.is_object() || !entry.contains(key) || !entry.at(key).is_string()) {
        return std::nullopt;
    }
    return entry.at(key).get<std::string>();
}

std::vector<std::string> states_of(const nlohmann::json& entry)
{
    std::vector<std::string> out;
    if (entry.is_object() && entry.contains("etats") && entry.at("etats").is_array()) {
        for (const nlohmann::json& state : entry.at("etats")) {
            out.push_back(state.is_string() ? state.get<std::string>() : state.dump());
        }
    }
    return out;
}

bool is_total(const nlohmann::json& entry)
{
    return _norm(text_of(entry, "question")).starts_with("total reponse")
           || _norm(text_of(entry, "champ")).starts_with("total");
}

struct Report {
    std::vector<std::string> lines{};
    void add(const std::string& form, const nlohmann::json& entry, const std::string& rule)
    {
        lines.push_back(form + " | " + text_of(entry, "champ").value_or("<sans nom>") + " : " + rule);
    }
};

void favourable_first(Report& report, const std::string& form, const nlohmann::json& entry)
{
    const std::vector<std::string> states = states_of(entry);
    if (states.empty()) {
        return;
    }
    if (std::set<std::string>(states.begin(), states.end()).size() != states.size()) {
        report.add(form, entry, "a state is listed twice");
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (FAVOURABLE.contains(states[i]) && i != 0) {
            report.add(form, entry, "favourable state " + states[i] + " not first");
        }
        if (UNFAVOURABLE.contains(states[i]) && i + 1 != states.size()) {
            report.add(form, entry, "unfavourable state " + states[i] + " not last");
        }
    }
}

// Whether the list was stored reversed; nothing when it breaks the rule.
std::optional<bool> export_values(const std::vector<std::string>& states)
{
    static const std::vector<std::vector<std::string>> ascending{{"0", "1"}, {"0", "1", "2"}};
    for (const std::vector<std::string>& order : ascending) {
        if (states == order) {
            return false;
        }
        if (std::equal(states.begin(), states.end(), order.rbegin(), order.rend())) {
            return true;
        }
    }
    return std::nullopt;
}

void total_order(Report& report, const std::string& form, const nlohmann::json& entry)
{
    const std::vector<std::string> states = states_of(entry);
    if (!is_total(entry) || states.size() < 3) {
        return;
    }
    std::vector<std::string> sorted = states;
    std::ranges::sort(sorted);
    if (states.size() != 3 || sorted != states) {
        report.add(form, entry, "total states do not sort good, weak, non");
    }
}

} // namespace

std::vector<std::string> lint_catalogue(const nlohmann::json& catalogue)
{
    Report report;
    bool aod_reversed = false;
    bool aod_boxes = false;
    for (const auto& [form, entries] : catalogue.items()) {
        if (!entries.is_array()) {
            report.lines.push_back(form + " : not a list of fields");
            continue;
        }
        for (const nlohmann::json& entry : entries) {
            favourable_first(report, form, entry);
            total_order(report, form, entry);
            const std::vector<std::string> states = states_of(entry);
            if (form.starts_with("aod/") && states.size() >= 2 && !is_total(entry)
                && !indice_girerd(text_of(entry, "question"))) {
                aod_boxes = true;
                const std::optional<bool> reversed = export_values(states);
                if (!reversed) {
                    report.add(form, entry, "export values are not 0, 1(, 2) in order or reversed");
                }
                aod_reversed = aod_reversed || reversed.value_or(false);
            }
            if (form == "asthme/01_evaluation"
                && (!text_of(entry, "champ") || !entry.contains("etats") || !entry.at("etats").is_array())) {
                report.add(form, entry, "entry without its field name or its states");
            }
            if (ASTHMA_TYPED.contains(form)) {
                const std::optional<std::string> nature = text_of(entry, "nature");
                if (!nature) {
                    report.add(form, entry, "entry without its nature");
                } else if (*nature == "texte" && (!text_of(entry, "type") || !text_of(entry, "champ"))) {
                    report.add(form, entry, "text zone without its field name or its type");
                }
                if (!states.empty() && !text_of(entry, "champ")) {
                    report.add(form, entry, "box without its field name");
                }
            }
        }
    }
    if (aod_boxes && !aod_reversed) {
        report.lines.push_back("aod : no list of export values is stored reversed");
    }
    return report.lines;
}

} // namespace velmora::ameli::fixtures
