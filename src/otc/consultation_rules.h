#pragma once

// The decisions of the OTC consultation that the counter makes itself: which questions of a reason for the visit
// are shown, which reasons match a typed search, which product proposals stay once the live stock is known,
// which ticket lines the pharmacist retained, and the short texts of a product (name, price, barcode, why it is
// put forward). The main server makes every medical decision and checks every answer again. The price text and
// the rich-text escape are the customer ticket's own (`format_prix`, `_html`, otc/conseil_ticket.h): the sheet
// and the ticket write a price and escape a text alike.
//
// Every rule is a pure function over the consultation's JSON records; none changes its arguments and all may run
// on any thread. Absent optional fields fall back as documented. A record that breaks what the server promises
// (an entry without `libelle`, a section without `libelle`, a proposal without a product `code`, a `palier`,
// stock quantity or range bound that is not a number) makes the rule throw `DonneeInvalide`, with no partial
// result.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QString>

namespace velmora::otc {

// A consultation record that lacks a field the server always sends, or holds one of the wrong kind.
class DonneeInvalide : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// Whether one answer satisfies one spec of a `si` condition: a boolean spec compares truth values; an array
// spec needs a common element with an array answer, or holds the answer; an object spec is the half-open range
// [min, max) over a number answer (a boolean is no number); any other spec compares equal (2 equals 2.0).
bool _match(const nlohmann::ordered_json& val, const nlohmann::ordered_json& spec);

// The text folded for search: lower-cased, decomposed (NFKD), combining marks dropped; inner and outer blanks
// kept. A false value (null, "", 0, false, empty list) gives ""; another value is first written as text.
QString _plat(const nlohmann::ordered_json& texte);

} // namespace detail

// Whether a question with the visibility condition `si` is shown against the answers `ctx`: every key of `si`
// must match the answer held under it (null when unanswered). An absent, null or empty `si` gives true.
bool condition(const nlohmann::ordered_json& si, const nlohmann::ordered_json& ctx);

// A typed number: trimmed, commas read as points, then a decimal number (sign, digits, point, fraction,
// exponent). Nothing for an absent value, a text that is no number, a negative or non-finite value.
std::optional<double> nombre(const nlohmann::ordered_json& texte);
std::optional<double> nombre(const QString& texte);

// The catalogue's entries matching a typed text, best first: the label begins with it, then a keyword begins
// with it or it begins with a keyword, then it occurs inside the label or a keyword; catalogue order within a
// level. A blank text gives every entry in catalogue order. Accents and case do not matter.
std::vector<nlohmann::ordered_json> rechercher(const nlohmann::ordered_json& catalogue, const QString& texte);

// A copy of the sheet whose proposals with no stock left (a quantity of 0 or less in `dispo`) are dropped; a
// code missing from `dispo` or mapped to null has no known stock and stays. A choice that loses all its
// proposals gets `a_commander`: its first proposal's fields without `produit`. Nothing is reordered. `dispo`
// maps product codes, written as text, to quantities.
nlohmann::ordered_json appliquer_stock_live(const nlohmann::ordered_json& fiche, const nlohmann::ordered_json& dispo);

// The product code of every proposal of every choice of every section, in sheet order, duplicates kept.
std::vector<nlohmann::ordered_json> codes_proposes(const nlohmann::ordered_json& fiche);

// A copy of the ticket block (an absent block gives {}) whose `produits` keeps only the lines whose `code` is one
// of `codes_retenus`, in the block's order; `produits` is always present.
nlohmann::ordered_json ticket_retenu(const nlohmann::ordered_json& ticket,
                                     const std::vector<nlohmann::ordered_json>& codes_retenus);

// The question handed to the advice chat: "Patient <profil> — <subject>. Quels produits de parapharmacie
// conseiller en complément ?", the subject being the lower-cased labels of the patient's own sections, or the
// sheet's title when there is none.
QString question_conseillere(const nlohmann::ordered_json& fiche);

// "EAN " and the product's barcode (its `ean13`, else a `code` of exactly 13 digits), or "".
QString libelle_ean(const nlohmann::ordered_json& prod);

// Why a product is put forward: the first `pourquoi` below tier 2, nothing from tier 2 on; without a tier,
// "prioritaire" for a product marked so.
QString motif_mis_en_avant(const nlohmann::ordered_json& prod);

// A product name for the narrow panel: a name longer than `longueur` characters keeps only what stands before
// its first ", " (the pharmaceutical form of a medicine label); any other name is returned whole.
QString nom_court(const nlohmann::ordered_json& nom, int longueur = 48);

} // namespace velmora::otc
