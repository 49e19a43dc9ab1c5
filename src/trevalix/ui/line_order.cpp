#include "trevalix/ui/line_order.h"

#include <algorithm>
#include <map>

#include "trevalix/ui/posologie_line_row.h"
#include "trevalix/ui/posologie_style.h"

namespace velmora::trevalix::ui {

OrderedLines reordonner(const std::vector<RowPlace>& rows, const QStringList& ordre, const QString& mode)
{
    std::map<QString, std::size_t> rank;
    for (qsizetype i = 0; i < ordre.size(); ++i) {
        rank[ordre[i]] = static_cast<std::size_t>(i);
    }
    const auto rank_of = [&rank](const QString& key) {
        const auto found = rank.find(key);
        return found == rank.end() ? rank.size() : found->second;
    };
    std::vector<std::size_t> prescription;
    std::vector<std::size_t> boxes;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].source == SOURCE_ORDONNANCE) {
            prescription.push_back(i);
        } else if (rows[i].source == SOURCE_PANIER) {
            boxes.push_back(i);
        } else {
            others.push_back(i);
        }
    }
    std::stable_sort(prescription.begin(), prescription.end(), [&](std::size_t a, std::size_t b) {
        return rank_of(rows[a].key) < rank_of(rows[b].key);
    });
    OrderedLines result;
    result.order = prescription;
    result.order.insert(result.order.end(), boxes.begin(), boxes.end());
    result.order.insert(result.order.end(), others.begin(), others.end());
    if (mode == SOURCE_ORDONNANCE && !prescription.empty() && !(boxes.empty() && others.empty())) {
        result.separator_at = prescription.size();
    }
    return result;
}

QString boites_toggle_text(std::size_t n, bool open)
{
    return QStringLiteral("Boîtes du panier (%1) %2").arg(n).arg(open ? QStringLiteral("▾") : QStringLiteral("▸"));
}

nlohmann::ordered_json line_from_box(const nlohmann::json& box, const QString& key)
{
    const QString label = line_text(box, "label");
    const QString cip = line_text(box, "cip");
    nlohmann::ordered_json line;
    line["key"] = key.toStdString();
    line["label"] = (label.isEmpty() ? key : label).toStdString();
    line["cip"] = (cip.isEmpty() ? key : cip).toStdString();
    line["posologie"] = "";
    line["source"] = SOURCE_PANIER.toStdString();
    line["garde"] = true;
    return line;
}

nlohmann::ordered_json manual_line()
{
    nlohmann::ordered_json line;
    line["key"] = "";
    line["label"] = "";
    line["posologie"] = "";
    line["source"] = SOURCE_MANUEL.toStdString();
    return line;
}

nlohmann::json first_box(const nlohmann::json& boites, const QString& key)
{
    if (boites.is_array()) {
        for (const auto& box : boites) {
            if (line_text(box, "key") == key) {
                return box;
            }
        }
    }
    return nullptr;
}

nlohmann::json boxes_without(const nlohmann::json& boites, const QString& key)
{
    nlohmann::json kept = nlohmann::json::array();
    if (boites.is_array()) {
        for (const auto& box : boites) {
            if (line_text(box, "key") != key) {
                kept.push_back(box);
            }
        }
    }
    return kept;
}

QString box_row_text(const nlohmann::json& box)
{
    const QString label = line_text(box, "label");
    return label.isEmpty() ? line_text(box, "key") : label;
}

} // namespace velmora::trevalix::ui
