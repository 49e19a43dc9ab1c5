/*
 * Checks the rules applied to consultation data: when a condition holds, how typed numbers and
 * search words are read, how live stock changes an advice sheet, which products a ticket keeps,
 * and how short display texts are made. Most tests are tables of JSON text with the expected
 * result, so that null, booleans, numbers and text stay distinct types. Absent data usually gives
 * an empty result, whereas data of the wrong shape raises DonneeInvalide. The functions that
 * filter a sheet or a ticket return a new value and leave their argument as it was.
 */
#include "otc/consultation_rules.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::otc {
namespace consultation_rules_test {

using Json = nlohmann::ordered_json;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The type of spec picks the comparison: a boolean tests truth, an object is a range, an array is
// a choice, and the rest is equality. A list answer is not unwrapped for a plain spec, so ["oui"]
// does not match "oui", and null in an array lets an unanswered question match.
TEST(OtcMatch, EachKindOfSpec)
{
    struct Cas {
        const char* val;
        const char* spec;
        bool attendu;
    };
    const Cas cas[] = {
        // booleans compare truth values; an unanswered question is null
        {"null", "true", false},
        {"null", "false", true},
        {"\"oui\"", "true", true},
        {"0", "false", true},
        {"[]", "false", true},
        {"{}", "true", false},
        // ranges are half-open and want a number that is not a boolean
        {"2", R"({"min": 2, "max": 6})", true},
        {"5.5", R"({"min": 2, "max": 6})", true},
        {"6", R"({"min": 2, "max": 6})", false},
        {"1", R"({"min": 2, "max": 6})", false},
        {"\"3\"", R"({"min": 2, "max": 6})", false},
        {"true", R"({"min": 0, "max": 6})", false},
        {"null", R"({"min": 2, "max": 6})", false},
        {"-1", R"({"max": 6})", true},
        {"1000", R"({"min": 2, "max": null})", true},
        // arrays: a common element with an array answer, or the answer among them
        {"\"a\"", R"(["a", "b"])", true},
        {R"(["c", "b"])", R"(["a", "b"])", true},
        {"[]", R"(["a", "b"])", false},
        {"\"c\"", R"(["a", "b"])", false},
        {"null", R"(["a", null])", true},
        {"null", R"(["a"])", false},
        // anything else compares equal, numbers by value
        {"\"oui\"", "\"oui\"", true},
        {R"(["oui"])", "\"oui\"", false},
        {"2.0", "2", true},
        {"null", "null", true},
        {"true", "1", false},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(detail::_match(Json::parse(c.val), Json::parse(c.spec)), c.attendu)
            << "val " << c.val << " spec " << c.spec;
    }
}

TEST(OtcCondition, AllKeysMustMatchAndAbsentConditionsShow)
{
    const Json reponses = Json::parse(R"({"age": 4, "toux": "grasse", "masquee": "oui"})");
    EXPECT_TRUE(condition(nullptr, reponses));
    EXPECT_TRUE(condition(Json::object(), reponses));
    // 4 lies below 6 and "grasse" is among the choices, so both keys hold. The next line changes
    // one of them, and that is enough to fail the whole condition.
    EXPECT_TRUE(condition(Json::parse(R"({"age": {"max": 6}, "toux": ["grasse"]})"), reponses));
    EXPECT_FALSE(condition(Json::parse(R"({"age": {"max": 6}, "toux": "seche"})"), reponses));
    // the answer of a question that is not shown still counts
    EXPECT_TRUE(condition(Json::parse(R"({"masquee": "oui"})"), reponses));
    // nothing answered
    EXPECT_TRUE(condition(Json::parse(R"({"fievre": false, "x": null})"), Json::object()));
    // A missing answer is read as null: it matches false and null above, but not true, and it lies
    // in no range, not even one whose only bound is 0.
    EXPECT_FALSE(condition(Json::parse(R"({"fievre": true})"), Json::object()));
    EXPECT_FALSE(condition(Json::parse(R"({"age": {"min": 0}})"), Json::object()));
}

TEST(OtcCondition, ARangeBoundThatIsNoNumberIsAnError)
{
    // A bad value is treated differently on each side. An answer that is no number merely fails
    // the range, but a bound that is no number is faulty catalogue data and throws, as does a
    // condition that is not an object.
    EXPECT_THROW(condition(Json::parse(R"({"age": {"min": "2"}})"), Json::parse(R"({"age": 4})")), DonneeInvalide);
    EXPECT_THROW(condition(Json::parse(R"(["age"])"), Json::object()), DonneeInvalide);
}

TEST(OtcNombre, ReadsTypedDecimalsWithCommaOrPoint)
{
    struct Cas {
        const char* texte;
        std::optional<double> attendu;
    };
    // {} stands for std::nullopt. Digits may be missing on one side of the separator, so "12." and
    // ",5" are read, but a second separator is refused. Zero is accepted and negatives are not;
    // "1e400" is refused because it overflows a double.
    const Cas cas[] = {
        {" 12,5 ", 12.5}, {"12.", 12.0},  {",5", 0.5},          {"0", 0.0},      {"3e1", 30.0},
        {"-2", {}},       {"", {}},       {"   ", {}},          {"abc", {}},     {"1,2,3", {}},
        {"1.234,5", {}},  {"nan", {}},    {"inf", {}},          {"1e400", {}},   {"1_0", {}},
    };
    for (const Cas& c : cas) {
        // The overloads for typed text and for JSON have to agree on each text.
        EXPECT_EQ(nombre(q(c.texte)), c.attendu) << c.texte;
        EXPECT_EQ(nombre(Json(c.texte)), c.attendu) << c.texte;
    }
    EXPECT_EQ(nombre(Json(nullptr)), std::nullopt);
    EXPECT_EQ(nombre(Json(7.5)), 7.5);
    EXPECT_EQ(nombre(Json(true)), std::nullopt);
}

TEST(OtcPlat, FoldsCaseAndAccentsAndKeepsBlanks)
{
    // Surrounding blanks survive the folding. rechercher still finds "  GORGE ", so the search has
    // to trim them itself.
    EXPECT_EQ(detail::_plat(Json("  Gorge SÈCHE ")), q("  gorge seche "));
    // The ligature and the Roman numeral are single characters that become "fi" and "xii", which
    // takes compatibility decomposition; removing accents alone would leave them whole.
    EXPECT_EQ(detail::_plat(Json("Fièvre ﬁnale Ⅻ")), q("fievre finale xii"));
    EXPECT_EQ(detail::_plat(Json(12)), q("12"));
    // Zero gives an empty text like null, although 12 is written out.
    EXPECT_EQ(detail::_plat(Json(0)), QString());
    EXPECT_EQ(detail::_plat(Json(nullptr)), QString());
}

Json catalogue_gorge()
{
    // "gorge" is a keyword in the first entry, stands inside the label of the second and starts
    // the label of the third, so rank order and catalogue order differ.
    return Json::parse(R"({"entrees": [
        {"id": "angine", "libelle": "Angine", "mots": ["gorge"]},
        {"id": "mal", "libelle": "Mal de gorge"},
        {"id": "seche", "libelle": "Gorge sèche", "mots": []},
        {"id": "fievre", "libelle": "Fièvre", "mots": ["température"]}
    ]})");
}

std::vector<std::string> ids(const std::vector<Json>& entrees)
{
    std::vector<std::string> out;
    for (const Json& e : entrees) {
        out.push_back(e.at("id").get<std::string>());
    }
    return out;
}

TEST(OtcRechercher, RanksLabelThenKeywordThenInsideInCatalogueOrder)
{
    const Json catalogue = catalogue_gorge();
    using V = std::vector<std::string>;
    struct Cas {
        const char* texte;
        V attendu;
    };
    // "Gorge" ranks "seche" first because its label starts with it, then "angine" by keyword, then
    // "mal" where it stands inside the label. A keyword also matches when the typed text is
    // longer: "gorge mal" contains the keyword of "angine", while no label contains those words in
    // that order. Blank text returns the whole catalogue in its own order.
    const Cas cas[] = {
        {"Gorge", V{"seche", "angine", "mal"}},
        {"  GORGE ", V{"seche", "angine", "mal"}},
        {"FIEVRE", V{"fievre"}},
        {"fièvre", V{"fievre"}},
        {"températures", V{"fievre"}},
        {"gorge mal", V{"angine"}},
        {"de g", V{"mal"}},
        {"xyz", V{}},
        {"", V{"angine", "mal", "seche", "fievre"}},
        {"   ", V{"angine", "mal", "seche", "fievre"}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ids(rechercher(catalogue, q(c.texte))), c.attendu) << c.texte;
    }
    EXPECT_TRUE(rechercher(nullptr, q("gorge")).empty());
    EXPECT_TRUE(rechercher(Json::object(), q("")).empty());
    // An entry without a label is an error, not an entry that fails to match.
    EXPECT_THROW(rechercher(Json::parse(R"({"entrees": [{"id": "x"}]})"), q("a")), DonneeInvalide);
}

Json fiche_abc()
{
    // Code A is proposed in both sections, so one stock figure affects two choices. The second
    // choice has no propositions key, and the last one already carries an order note.
    return Json::parse(R"({"titre": "Toux", "sections": [
        {"libelle": "Toux", "choix": [
            {"propositions": [
                {"type": "Sirop", "posologie": "3 fois", "produit": {"code": "A"}},
                {"type": "Pastille", "produit": {"code": "B"}},
                {"type": "Spray", "produit": {"code": "C"}}]},
            {"deja_dans": "Toux"}]},
        {"libelle": "Nez", "choix": [{"propositions": [{"type": "Spray", "produit": {"code": "A"}}],
                                       "a_commander": {"type": "ancien"}}]}
    ]})");
}

// Reads through the const operator[], which must not be given a missing key, so the sheet needs at
// least one section whose first choice has propositions. Codes stay JSON values, which keeps the
// number 3402 apart from the text "3402".
std::vector<Json> codes_du_premier_choix(const Json& fiche)
{
    std::vector<Json> out;
    for (const Json& p : fiche["sections"][0]["choix"][0]["propositions"]) {
        out.push_back(p["produit"]["code"]);
    }
    return out;
}

TEST(OtcStockLive, DropsProposalsWithoutStockAndNamesWhatToOrder)
{
    const Json fiche = fiche_abc();
    const Json avant = fiche;

    // A has zero stock and goes. C is not in the stock record, and an unknown stock keeps the
    // proposal; a null stock does the same further down.
    const Json partiel = appliquer_stock_live(fiche, Json::parse(R"({"A": 0, "B": 3})"));
    EXPECT_EQ(codes_du_premier_choix(partiel), (std::vector<Json>{"B", "C"}));
    EXPECT_FALSE(partiel["sections"][0]["choix"][0].contains("a_commander"));

    const Json aucun = appliquer_stock_live(fiche, Json::parse(R"({"A": 0, "B": 0, "C": -1})"));
    const Json& choix = aucun["sections"][0]["choix"][0];
    EXPECT_EQ(choix["propositions"], Json::array());
    // The note is taken from the first proposal of the choice, Sirop, without its product. The
    // posologie is copied when there is one, which is why the Spray note below has a type alone.
    EXPECT_EQ(choix["a_commander"], Json::parse(R"({"type": "Sirop", "posologie": "3 fois"})"));
    // the other section lost its only proposal too: its old order note is replaced
    EXPECT_EQ(aucun["sections"][1]["choix"][0]["a_commander"], Json::parse(R"({"type": "Spray"})"));

    EXPECT_EQ(codes_du_premier_choix(appliquer_stock_live(fiche, Json::object())), (std::vector<Json>{"A", "B", "C"}));
    EXPECT_EQ(codes_du_premier_choix(appliquer_stock_live(fiche, Json::parse(R"({"A": null})"))),
              (std::vector<Json>{"A", "B", "C"}));
    // a choice that keeps a proposal keeps its old note; one with no proposals gets an empty list only
    const Json garde = appliquer_stock_live(fiche, Json::parse(R"({"B": 0})"));
    EXPECT_EQ(garde["sections"][1]["choix"][0]["a_commander"], Json::parse(R"({"type": "ancien"})"));
    EXPECT_EQ(garde["sections"][0]["choix"][1], Json::parse(R"({"deja_dans": "Toux", "propositions": []})"));

    // The copy taken at the start shows that none of the calls changed the sheet.
    EXPECT_EQ(fiche, avant);
}

TEST(OtcStockLive, NumericCodesAndBrokenRecords)
{
    const Json fiche = Json::parse(R"({"sections": [{"libelle": "x", "choix": [
        {"propositions": [{"produit": {"code": 3401}}, {"produit": {"code": 3402}}]}]}]})");
    // Stock records are keyed by text, so the numeric code 3401 has to be turned into "3401" for
    // the lookup. A stock given as the text "0" is refused on the next line rather than read as
    // zero.
    EXPECT_EQ(codes_du_premier_choix(appliquer_stock_live(fiche, Json::parse(R"({"3401": 0})"))),
              (std::vector<Json>{3402}));
    EXPECT_THROW(appliquer_stock_live(fiche, Json::parse(R"({"3401": "0"})")), DonneeInvalide);
    EXPECT_THROW(appliquer_stock_live(Json::parse(R"({"sections": [{"choix": [{"propositions": [{}]}]}]})"),
                                      Json::object()),
                 DonneeInvalide);
    EXPECT_EQ(appliquer_stock_live(Json::object(), Json::object()), Json::object());
}

TEST(OtcCodesProposes, EveryProposalInSheetOrderWithDuplicates)
{
    EXPECT_EQ(codes_proposes(fiche_abc()), (std::vector<Json>{"A", "B", "C", "A"}));
    EXPECT_TRUE(codes_proposes(Json::object()).empty());
    EXPECT_TRUE(codes_proposes(nullptr).empty());
    EXPECT_THROW(codes_proposes(Json::parse(R"({"sections": [{"choix": [{"propositions": [{"produit": {}}]}]}]})")),
                 DonneeInvalide);
}

TEST(OtcTicketRetenu, KeepsRetainedLinesAndTheOtherKeys)
{
    const Json bloc = Json::parse(R"({"conseils": ["boire"], "produits": [{"code": "A"}, {"code": "B"}, {"code": 7}],
                                      "mentions": "m"})");
    const Json garde = ticket_retenu(bloc, {"B", 7});
    EXPECT_EQ(garde.dump(), R"({"conseils":["boire"],"produits":[{"code":"B"},{"code":7}],"mentions":"m"})");
    EXPECT_EQ(ticket_retenu(bloc, {})["produits"], Json::array());
    // Here the type counts, unlike in the stock lookup: the text "7" does not retain the product
    // whose code is the number 7.
    EXPECT_EQ(ticket_retenu(bloc, {"7"})["produits"], Json::array());
    EXPECT_EQ(ticket_retenu(nullptr, {"A"}), Json::parse(R"({"produits": []})"));
    EXPECT_EQ(bloc["produits"].size(), 3U);
}

TEST(OtcQuestionConseillere, SubjectFromOwnSectionsElseTitle)
{
    const Json fiche = Json::parse(R"({"profil": "adulte", "titre": "Rhume", "sections": [
        {"libelle": "Toux grasse"}, {"libelle": "Fièvre", "entourage": false},
        {"libelle": "Maison", "entourage": true}]})");
    // A section without entourage, or with false, belongs to the patient and gives its label in
    // lower case. "Maison" is left out.
    EXPECT_EQ(question_conseillere(fiche),
              q("Patient adulte — toux grasse, fièvre. Quels produits de parapharmacie conseiller en complément ?"));
    // No section of the patient's own remains, so the title serves as subject and keeps its
    // capitals.
    EXPECT_EQ(question_conseillere(Json::parse(R"({"profil": "adulte", "titre": "Rhume Été",
                                                  "sections": [{"libelle": "Maison", "entourage": true}]})")),
              q("Patient adulte — Rhume Été. Quels produits de parapharmacie conseiller en complément ?"));
    EXPECT_EQ(question_conseillere(Json::parse(R"({"profil": "adulte"})")),
              q("Patient adulte — . Quels produits de parapharmacie conseiller en complément ?"));
    EXPECT_THROW(question_conseillere(Json::parse(R"({"sections": [{"entourage": false}]})")), DonneeInvalide);
}

TEST(OtcProductTexts, BarcodeAndReasonPutForward)
{
    struct CasEan {
        const char* prod;
        const char* attendu;
    };
    // ean13 wins unless it is empty or 0, and then code is tried. code counts as a barcode when it
    // has thirteen digits: twelve digits, or an X among them, give an empty text.
    const CasEan eans[] = {
        {R"({"ean13": "3401529578259", "code": "X"})", "EAN 3401529578259"},
        {R"({"ean13": 3401529578259})", "EAN 3401529578259"},
        {R"({"code": "3401529578259"})", "EAN 3401529578259"},
        {R"({"code": 3401529578259})", "EAN 3401529578259"},
        {R"({"code": "340152957825"})", ""},
        {R"({"code": "34015295782X9"})", ""},
        {R"({"ean13": "", "code": "3401529578259"})", "EAN 3401529578259"},
        {R"({"ean13": 0, "code": "12"})", ""},
        {R"({})", ""},
    };
    for (const CasEan& c : eans) {
        EXPECT_EQ(libelle_ean(Json::parse(c.prod)), q(c.attendu)) << c.prod;
    }

    struct CasMotif {
        const char* prod;
        const char* attendu;
    };
    // palier 0 gives the first reason, "marque", and 2 or 3 give nothing, even for a product
    // marked prioritaire. That mark counts when palier is absent or null, and it then replaces the
    // reasons listed in pourquoi.
    const CasMotif motifs[] = {
        {R"({"palier": 0, "pourquoi": ["marque", "avis"]})", "marque"},
        {R"({"palier": 1})", ""},
        {R"({"palier": 1, "pourquoi": []})", ""},
        {R"({"palier": 2, "pourquoi": ["marque"]})", ""},
        {R"({"palier": 3, "pourquoi": ["marque"], "prioritaire": true})", ""},
        {R"({"prioritaire": true, "pourquoi": ["marque"]})", "prioritaire"},
        {R"({"palier": null, "prioritaire": true})", "prioritaire"},
        {R"({"prioritaire": false})", ""},
    };
    for (const CasMotif& c : motifs) {
        EXPECT_EQ(motif_mis_en_avant(Json::parse(c.prod)), q(c.attendu)) << c.prod;
    }
    EXPECT_THROW(motif_mis_en_avant(Json::parse(R"({"palier": "1"})")), DonneeInvalide);
}

TEST(OtcNomCourt, DropsTheFormOfALongLabelOnly)
{
    const char* long_64 = "PASTILLES GORGE 20 mg SANS SUCRE, pastille édulcorée au sorbitol";
    // The label has 64 characters and is cut before its comma. The next one also has a comma but
    // is short enough to stay whole, and the 49 letters after it offer no comma to cut at.
    EXPECT_EQ(nom_court(Json(long_64)), q("PASTILLES GORGE 20 mg SANS SUCRE"));
    EXPECT_EQ(nom_court(Json("SIROP TOUX 100 ml, sirop")), q("SIROP TOUX 100 ml, sirop"));
    const std::string sans_virgule(49, 'A');
    EXPECT_EQ(nom_court(Json(sans_virgule)), QString::fromStdString(sans_virgule));
    // 48 characters, more than 48 bytes: counted in characters
    const QString accents = q("ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ, ") + QString(26, u'e');
    // The next checks depend on this exact length: 20 accented letters, a comma, a blank and 26
    // plain letters. In UTF-8 that makes 68 bytes, so counting bytes would cut the label.
    ASSERT_EQ(accents.size(), 48);
    EXPECT_EQ(nom_court(Json(accents.toStdString())), accents);
    // With the limit lowered to 47 the same label is one character too long and loses what follows
    // the accented letters.
    EXPECT_EQ(nom_court(Json(accents.toStdString()), 47), q("ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ"));
    EXPECT_EQ(nom_court(nullptr), QString());
}

} // namespace consultation_rules_test
} // namespace velmora::otc
