#pragma once

// What each card of the end-of-sale ticket window says and whether it starts ticked: the wording of an
// eligibility (with the check-up and MoovCare QR cards, ticked whatever the defaults say), of a free advice and
// of a paid-product recommendation. Pure functions of the items; missing keys give empty texts and never
// prevent a card.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::ui {

// The initial ticks of the window's cards, read once per window.
struct SelectionDefaults {
    bool eligibilites = true;
    bool conseils_gratuits = false;
    bool conseils_payants = false;
};

struct CardText {
    std::string title{};
    // Lines joined with a line feed; nothing when there is no line.
    std::optional<std::string> subtitle{};
    bool checked = false;

    bool operator==(const CardText&) const = default;
};

inline constexpr const char* BILAN_PREVENTION_CATEGORY = "bilan_prevention";

// The card of one eligibility. `est_moovcare`: the item carries the MoovCare QR for the person at the counter
// under the settings in force. `default_checked`: the `eligibilites` default.
CardText eligibility_card_text(const nlohmann::json& item, bool est_moovcare, bool default_checked);

// The card of one free advice: its text, "Conseil pour ..." as subtitle when known.
CardText free_advice_card_text(const nlohmann::json& item, bool default_checked);

// The card of one recommendation: the product name (or "Produit recommandé"), and as subtitle the context, the
// phrase and "Posologie: ..." that are not empty.
CardText recommendation_card_text(const nlohmann::json& item, bool default_checked);

} // namespace velmora::ui
