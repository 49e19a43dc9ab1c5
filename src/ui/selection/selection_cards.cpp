#include "ui/selection/selection_cards.h"

#include <vector>

#include "core/ascii.h"
#include "core/values.h"
#include "counter/process/category_presentation.h"
#include "rarazuvuv/moovcare_qr.h"
#include "ticket_printer/model.h"

namespace velmora::ui {

namespace {

using nlohmann::json;

constexpr const char* MOOVCARE_QR_LINE
    = "Coch\u00e9 d'office pour un patient \u00e9ligible. D\u00e9cochez pour ne pas imprimer le QR code MoovCare.";
constexpr const char* BILAN_QR_LINE
    = "Coch\u00e9 d'office pour un patient \u00e9ligible. D\u00e9cochez pour ne pas imprimer le QR code.";

std::optional<std::string> joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        if (line.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        out += line;
    }
    return out.empty() ? std::nullopt : std::optional(out);
}

// "Vaccin", then " • " and the member ("M", "M — 67 ans") when a member label is given.
std::string family_line(const json& item, const std::string& cat_label)
{
    const std::string member_label = core::py_text_if_truthy(item, "member_label");
    if (member_label.empty()) {
        return cat_label;
    }
    std::string member = member_label;
    const auto age = item.find("age");
    if (age != item.end() && !age->is_null()) {
        member += " \u2014 " + core::py_value_text(*age) + " ans";
    }
    return cat_label + " \u2022 " + member;
}

} // namespace

CardText eligibility_card_text(const json& item, bool est_moovcare, bool default_checked)
{
    const std::string category = item.is_object() && item.contains("category") && item["category"].is_string()
        ? item["category"].get<std::string>()
        : std::string();
    const std::string label = core::py_text_if_truthy(item, "label");

    CardText card;
    std::vector<std::string> lines;
    if (category == BILAN_PREVENTION_CATEGORY) {
        card.title = "QR code \u2014 " + (label.empty() ? std::string("Bilan de pr\u00e9vention") : label);
        card.checked = true;
        lines.emplace_back(BILAN_QR_LINE);
    } else if (est_moovcare && rarazuvuv::est_qr_seul(item)) {
        card.title = "QR code MoovCare";
        card.checked = true;
        lines.emplace_back(MOOVCARE_QR_LINE);
    } else if (est_moovcare) {
        card.title = "QR code MoovCare \u2014 " + (label.empty() ? std::string("Entretien anticanc\u00e9reux") : label);
        card.checked = true;
        lines.emplace_back(MOOVCARE_QR_LINE);
    } else {
        card.title = label;
        card.checked = default_checked;
        const std::string cat_label = counter::elig_cat_label(category);
        if (!cat_label.empty()) {
            lines.push_back(family_line(item, cat_label));
        }
    }
    lines.push_back(core::py_text_if_truthy(item, "rationale"));
    const std::string last = core::py_text_if_truthy(item, "last_dispensation");
    if (!last.empty()) {
        lines.push_back("Dern. dispensation : " + last);
    }
    card.subtitle = joined(lines);
    return card;
}

CardText free_advice_card_text(const json& item, bool default_checked)
{
    return CardText{
        .title = ticket_printer::conseil_texte(item),
        .subtitle = ticket_printer::conseil_contexte(item),
        .checked = default_checked,
    };
}

CardText recommendation_card_text(const json& item, bool default_checked)
{
    const std::string name = std::string(core::ascii_trim(core::py_text_if_truthy(item, "produit_nom")));
    const std::string posologie = std::string(core::ascii_trim(core::py_text_if_truthy(item, "produit_posologie")));
    return CardText{
        .title = name.empty() ? std::string("Produit recommand\u00e9") : name,
        .subtitle = joined({
            std::string(core::ascii_trim(core::py_text_if_truthy(item, "contexte"))),
            std::string(core::ascii_trim(core::py_text_if_truthy(item, "phrase"))),
            posologie.empty() ? std::string() : "Posologie: " + posologie,
        }),
        .checked = default_checked,
    };
}

} // namespace velmora::ui
