#include "otc/otc_fiche.h"

#include <string>

#include <gtest/gtest.h>

namespace velmora::otc {
namespace otc_fiche_test {

using Json = nlohmann::ordered_json;

std::optional<OtcFiche> lire(const char* texte, std::string* erreur = nullptr)
{
    return lire_fiche(Json::parse(texte), erreur);
}

TEST(LireFiche, ASuccessAloneIsAnEmptySheet)
{
    const auto fiche = lire(R"({"status": "success"})");
    ASSERT_TRUE(fiche);
    EXPECT_EQ(fiche->titre, "");
    EXPECT_FALSE(fiche->orientation);
    EXPECT_TRUE(fiche->sections.empty());
    EXPECT_FALSE(fiche->exchange_id);
    EXPECT_EQ(fiche->ticket, Json::object());
}

TEST(LireFiche, RefusesFailuresWhateverElseTheyCarry)
{
    EXPECT_FALSE(lire(R"({"status": "error", "message": "x", "sections": [{"libelle": "Toux"}]})"));
    EXPECT_FALSE(lire(R"(["success"])"));
    EXPECT_FALSE(lire(R"("success")"));
    EXPECT_FALSE(lire(R"({"sections": []})"));
}

TEST(LireFiche, PresenceFollowsTruthExceptForTheExchangeId)
{
    struct Cas {
        const char* fiche;
        bool orientation;
        std::size_t motifs;
        bool exchange_id;
        std::size_t trod;
    };
    const Cas cas[] = {
        {R"({"status": "success", "orientation": {}})", false, 0, false, 0},
        {R"({"status": "success", "orientation": {"motifs": []}})", true, 0, false, 0},
        {R"({"status": "success", "orientation": {"motifs": ["Fièvre > 3 j", "Sang"]}})", true, 2, false, 0},
        {R"({"status": "success", "exchange_id": 0})", false, 0, true, 0},
        {R"({"status": "success", "exchange_id": ""})", false, 0, true, 0},
        {R"({"status": "success", "exchange_id": null})", false, 0, false, 0},
        {R"({"status": "success", "trod": []})", false, 0, false, 0},
        {R"({"status": "success", "trod": [{}], "passerelles": ["p"]})", false, 0, false, 1},
    };
    for (const auto& c : cas) {
        const auto fiche = lire(c.fiche);
        ASSERT_TRUE(fiche) << c.fiche;
        EXPECT_EQ(fiche->orientation.has_value(), c.orientation) << c.fiche;
        EXPECT_EQ(fiche->orientation.value_or(std::vector<std::string>{}).size(), c.motifs) << c.fiche;
        EXPECT_EQ(fiche->exchange_id.has_value(), c.exchange_id) << c.fiche;
        EXPECT_EQ(fiche->trod.size(), c.trod) << c.fiche;
    }
    // A test without a title is a "TROD"; its short name stops before the first " (".
    EXPECT_EQ(lire(R"({"status": "success", "trod": [{}]})")->trod.at(0).titre, "TROD");
    EXPECT_EQ(nom_court_trod("Test angine (TROD) (rapide)"), "Test angine");
    EXPECT_EQ(nom_court_trod("TROD"), "TROD");
}

TEST(LireFiche, ReadsSectionsChoicesAndExclusions)
{
    const auto fiche = lire(R"({"status": "success", "sections": [
        {"libelle": "Toux", "choix": [
            {"deja_dans": "Nez", "propositions": [{"produit": {"code": "1"}}]},
            {"propositions": [{"produit": {"code": "2"}}], "a_commander": {"type": "sirop"}},
            {"propositions": [], "a_commander": {"type": "spray"}}],
         "ecartes": [{"type": "AINS", "raison": "enceinte"}], "aucun_traitement": "Rien"},
        {"libelle": "Entourage", "entourage": true, "conseils": ["Aérer"]}]})");
    ASSERT_TRUE(fiche);
    ASSERT_EQ(fiche->sections.size(), 2U);
    const OtcSection& toux = fiche->sections.at(0);
    ASSERT_EQ(toux.choix.size(), 3U);
    EXPECT_EQ(toux.choix.at(0).deja_dans, "Nez");
    EXPECT_EQ(toux.choix.at(1).propositions.size(), 1U);
    EXPECT_EQ(toux.choix.at(2).a_commander, "spray");
    ASSERT_EQ(toux.ecartes.size(), 1U);
    EXPECT_EQ(toux.ecartes.at(0).raison, "enceinte");
    EXPECT_EQ(toux.aucun_traitement, "Rien");
    EXPECT_FALSE(toux.entourage);
    EXPECT_TRUE(fiche->sections.at(1).entourage);
    EXPECT_EQ(fiche->sections.at(1).conseils, std::vector<std::string>{"Aérer"});
}

TEST(LireFiche, RefusesSheetsMissingWhatTheLayoutNeeds)
{
    const char* malformees[] = {
        R"({"status": "success", "orientation": {"autre": 1}})",
        R"({"status": "success", "orientation": {"motifs": [3]}})",
        R"({"status": "success", "sections": [{"choix": []}]})",
        R"({"status": "success", "sections": [{"libelle": "T", "choix": [{"a_commander": {"x": 1}}]}]})",
        R"({"status": "success", "sections": [{"libelle": "T", "ecartes": [{"type": "AINS"}]}]})",
        R"({"status": "success", "sections": [{"libelle": "T", "choix": [{"propositions": [{"type": "x"}]}]}]})",
        R"({"status": "success", "sections": [{"libelle": "T", "choix": [{"propositions": [{"produit": {}}]}]}]})",
        R"({"status": "success", "sections": ["Toux"]})",
        R"({"status": "success", "avertissements": ["ok", {"a": 1}]})",
        R"({"status": "success", "trod": [{"etapes": [1]}]})",
        R"({"status": "success", "sections": {"libelle": "T"}})",
        // a later proposal's tier, or its product's, that the block could not compare
        R"({"status": "success", "sections": [{"libelle": "T", "choix": [{"propositions": [)"
        R"({"produit": {"code": "A"}}, {"palier": "1", "produit": {"code": "B"}}]}]}]})",
        R"({"status": "success", "sections": [{"libelle": "T", "choix": [{"propositions": [)"
        R"({"produit": {"code": "A"}}, {"produit": {"code": "B", "palier": [1]}}]}]}]})",
    };
    for (const char* texte : malformees) {
        std::string erreur;
        EXPECT_FALSE(lire(texte, &erreur)) << texte;
        EXPECT_FALSE(erreur.empty()) << texte;
    }
}

} // namespace otc_fiche_test
} // namespace velmora::otc
