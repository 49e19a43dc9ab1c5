#include "ui/selection/selection_print.h"

#include <algorithm>
#include <cstddef>

#include "core/values.h"
#include "ticket_printer/model.h"
#include "ui/selection/selection_cards.h"

namespace velmora::ui {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The item's member as it is, null when absent or when the item is not a record.
ordered_json member_or_null(const json& item, const char* key)
{
    return ordered_json(core::member_or_null(item, key));
}

bool is_bilan(const json& item)
{
    if (!item.is_object()) {
        return false;
    }
    const auto it = item.find("category");
    return it != item.end() && it->is_string() && it->get<std::string>() == BILAN_PREVENTION_CATEGORY;
}

template <typename Fill>
void append_comments(std::vector<ordered_json>& out, const std::vector<CardChoice>& cards, const char* type,
                     Fill&& fill)
{
    for (std::size_t index = 0; index < cards.size(); ++index) {
        const CardChoice& card = cards[index];
        if (card.comment.empty()) {
            continue;
        }
        ordered_json record;
        record["type"] = type;
        record["index"] = index;
        fill(record, card.item);
        record["comment"] = card.comment;
        record["selected"] = card.selected;
        out.push_back(std::move(record));
    }
}

} // namespace

std::vector<json> chosen_items(const std::vector<CardChoice>& cards)
{
    std::vector<json> out;
    for (const CardChoice& card : cards) {
        if (card.selected) {
            out.push_back(card.item);
        }
    }
    return out;
}

std::vector<json> deselected_items(const std::vector<CardChoice>& cards)
{
    std::vector<json> out;
    for (const CardChoice& card : cards) {
        if (!card.selected) {
            out.push_back(card.item);
        }
    }
    return out;
}

std::vector<json> all_items(const std::vector<CardChoice>& cards)
{
    std::vector<json> out;
    out.reserve(cards.size());
    for (const CardChoice& card : cards) {
        out.push_back(card.item);
    }
    return out;
}

EligSelection elig_selection(const std::vector<CardChoice>& eligibilites)
{
    EligSelection split{.chosen = chosen_items(eligibilites), .deselected = deselected_items(eligibilites)};
    split.bilan_deselected = std::any_of(split.deselected.begin(), split.deselected.end(), is_bilan);
    return split;
}

bool nothing_chosen(const SelectionSnapshot& snapshot)
{
    const auto none = [](const std::vector<CardChoice>& cards) {
        return std::none_of(cards.begin(), cards.end(), [](const CardChoice& c) { return c.selected; });
    };
    return none(snapshot.gratuit) && none(snapshot.payant) && none(snapshot.eligibilites);
}

std::vector<ordered_json> collect_comments(const SelectionSnapshot& snapshot)
{
    std::vector<ordered_json> out;
    append_comments(out, snapshot.gratuit, "gratuit", [](ordered_json& record, const json& item) {
        record["text"] = ticket_printer::conseil_texte(item);
        record["medicament"] = member_or_null(item, "medicament");
    });
    append_comments(out, snapshot.payant, "payant", [](ordered_json& record, const json& item) {
        record["produit_nom"] = member_or_null(item, "produit_nom");
        record["produit_cip"] = member_or_null(item, "produit_cip");
        record["contexte"] = member_or_null(item, "contexte");
    });
    append_comments(out, snapshot.eligibilites, "eligibilite", [](ordered_json& record, const json& item) {
        const ordered_json label = member_or_null(item, "label");
        record["text"] = label.is_null() ? ordered_json("") : label;
        record["contexte"] = member_or_null(item, "category");
    });
    return out;
}

counter::TicketFeedback unprinted_feedback(const json& ordonnance_id, const SelectionSnapshot& snapshot)
{
    return counter::TicketFeedback{
        .ordonnance_id = ordonnance_id,
        .deselected_gratuit = json(all_items(snapshot.gratuit)),
        .deselected_payant = all_items(snapshot.payant),
        .deselected_eligibilites = all_items(snapshot.eligibilites),
        .printed = false,
    };
}

counter::TicketFeedback printed_feedback(const json& ordonnance_id, const SelectionSnapshot& snapshot)
{
    return counter::TicketFeedback{
        .ordonnance_id = ordonnance_id,
        .deselected_gratuit = json(deselected_items(snapshot.gratuit)),
        .deselected_payant = deselected_items(snapshot.payant),
        .deselected_eligibilites = deselected_items(snapshot.eligibilites),
        .printed = true,
    };
}

counter::CounterTicketContent ticket_content(const SelectionSnapshot& snapshot)
{
    EligSelection split = elig_selection(snapshot.eligibilites);
    counter::CounterTicketContent content{
        .conseils_gratuit = chosen_items(snapshot.gratuit),
        .conseils_payant = chosen_items(snapshot.payant),
        .eligibilities = std::nullopt,
        .suppress_bilan_qr = split.bilan_deselected,
    };
    if (!split.chosen.empty()) {
        content.eligibilities = std::move(split.chosen);
    }
    return content;
}

} // namespace velmora::ui
