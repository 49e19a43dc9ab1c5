#pragma once

// What an ending of the end-of-sale ticket window leaves behind, decided from a snapshot of its cards taken at
// that moment: the chosen and the deselected items, the eligibility split with its check-up QR rule, the
// pharmacist's comments, the two reports (what was left off, and the comments) and the counter ticket to print.
// Pure functions; the window carries the effects out.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "counter/ticket/counter_ticket.h"
#include "counter/basket/main_server_reports.h"

namespace velmora::ui {

// One card at the moment of the ending.
struct CardChoice {
    nlohmann::json item{};
    bool selected = false;
    // Trimmed; empty when nothing was typed.
    std::string comment{};
};

// The window's cards in display order, section by section.
struct SelectionSnapshot {
    std::vector<CardChoice> gratuit{};
    std::vector<CardChoice> payant{};
    std::vector<CardChoice> eligibilites{};
};

struct EligSelection {
    std::vector<nlohmann::json> chosen{};
    std::vector<nlohmann::json> deselected{};
    // A deselected eligibility is the prevention check-up: the ticket carries no check-up QR.
    bool bilan_deselected = false;
};

// The ticked items, in order.
std::vector<nlohmann::json> chosen_items(const std::vector<CardChoice>& cards);
// The unticked items, in order.
std::vector<nlohmann::json> deselected_items(const std::vector<CardChoice>& cards);
// Every item, in order.
std::vector<nlohmann::json> all_items(const std::vector<CardChoice>& cards);

EligSelection elig_selection(const std::vector<CardChoice>& eligibilites);

// Nothing ticked in any of the three sections: the ticket would be empty.
bool nothing_chosen(const SelectionSnapshot& snapshot);

// One record per card with a comment, free advices first, then recommendations, then eligibilities:
//   gratuit:     type, index, text (the advice text), medicament (null unless the item is a record), comment,
//                selected
//   payant:      type, index, produit_nom, produit_cip, contexte (each null when absent), comment, selected
//   eligibilite: type, index, text (the label, "" when absent), contexte (the category, null when absent),
//                comment, selected
std::vector<nlohmann::ordered_json> collect_comments(const SelectionSnapshot& snapshot);

// The feedback of a window closed without a ticket: every shown item, printed false.
counter::TicketFeedback unprinted_feedback(const nlohmann::json& ordonnance_id, const SelectionSnapshot& snapshot);

// The feedback of a printed ticket: the deselected items, printed true.
counter::TicketFeedback printed_feedback(const nlohmann::json& ordonnance_id, const SelectionSnapshot& snapshot);

// The counter ticket of the ticked items: no eligibility list when none is ticked, no check-up QR when its
// card was unticked.
counter::CounterTicketContent ticket_content(const SelectionSnapshot& snapshot);

} // namespace velmora::ui
