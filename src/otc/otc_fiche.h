#pragma once

// The advice sheet the main server answers to a consultation's sheet request, read into what the sheet screen
// shows. The server makes every medical decision; this only fixes what each key means when it is there, what
// its absence means, and which sheets are too broken to show.
//
// "Present" means a value other than null, false, 0, an empty text, an empty list or an empty map; every other
// value counts as absent, except `exchange_id`, absent only when missing or null. A sheet that lacks a required
// value (an `orientation` without `motifs`, a section without `libelle`, an `a_commander` without `type`, an
// excluded product without `type` or `raison`, a proposal without a product code, a proposal or product whose
// `palier` is neither a number nor null, a list item that should be a text and is not) is refused whole:
// `lire_fiche` gives nothing and the screen is never half-built.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::otc {

// One point-of-care test to run at the counter.
struct OtcTrod {
    std::string titre = "TROD";
    std::string texte{};
    std::vector<std::string> etapes{};
    // The kind of test the interview tab can open ("angine", "cystite"); empty: nothing to open.
    std::string outil{};
};

// One product the server left out, with why.
struct OtcExcluded {
    std::string type{};
    std::string raison{};
};

// One product slot of a section. The first rule that applies decides what is shown: `deja_dans`, then a
// product block over `propositions`, then the kind of product to order.
struct OtcChoice {
    std::string deja_dans{};
    // The proposals in the server's order, as sent: the product block reads them.
    nlohmann::ordered_json propositions = nlohmann::ordered_json::array();
    // The kind of product to order when every proposal was found out of stock.
    std::optional<std::string> a_commander{};
    // The choice as sent, for the product block.
    nlohmann::ordered_json brut = nlohmann::ordered_json::object();
};

// One advice card: a symptom of the patient, or advice for the people around them (`entourage`).
struct OtcSection {
    std::string libelle{};
    bool entourage = false;
    std::vector<std::string> conseils{};
    std::vector<OtcChoice> choix{};
    std::string aucun_traitement{};
    std::vector<OtcExcluded> ecartes{};
};

struct OtcFiche {
    std::string titre{};
    std::string profil{};
    // The reasons for a referral to a doctor; nothing: no referral. Present with no reason is still a referral.
    std::optional<std::vector<std::string>> orientation{};
    std::vector<OtcTrod> trod{};
    std::vector<std::string> avertissements{};
    // Shown only when the sheet has no test.
    std::vector<std::string> passerelles{};
    std::vector<OtcSection> sections{};
    std::vector<std::string> argumentaire{};
    std::string mention{};
    std::string statut_referentiel{};
    // The customer ticket block as sent (an empty map when absent).
    nlohmann::ordered_json ticket = nlohmann::ordered_json::object();
    // Passed back unchanged with each rating and the ticket; 0 and "" are present.
    std::optional<nlohmann::ordered_json> exchange_id{};
};

// The sheet of an answer whose `status` is "success", or nothing when the answer is not such a sheet or is
// malformed; `erreur`, when given, then receives a short description (key names only, never a value).
std::optional<OtcFiche> lire_fiche(const nlohmann::ordered_json& reponse, std::string* erreur = nullptr);

// The part of a test's title before its first " (", the whole title when it has none: "Faire le " + this.
std::string nom_court_trod(const std::string& titre);

} // namespace velmora::otc
