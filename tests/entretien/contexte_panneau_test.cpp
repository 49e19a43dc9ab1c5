#include "entretien/contexte_panneau.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace velmora::entretien {
namespace contexte_panneau_test {

using Json = nlohmann::ordered_json;

const QDate TODAY(2026, 6, 15);

TEST(MemeNom, CaseAndSurroundingBlanksAsideAccentsCount)
{
    EXPECT_TRUE(detail::_meme_nom(" Dupont ", "DUPONT"));
    EXPECT_TRUE(detail::_meme_nom(nullptr, ""));
    EXPECT_FALSE(detail::_meme_nom("Hélène", "Helene"));
}

struct ContexteEnrichiTest : ::testing::Test {
    Json tenue = Json{{"generation", 3}, {"nom", "Martin"}, {"prenom", "Lea"}, {"naissance", "01/02/1990"}};
    int appels = 0;
    RefProvider ref = [this](const std::string& nom, const std::string& prenom, const std::string& naissance) {
        ++appels;
        return std::optional<std::string>("ref:" + nom + "|" + prenom + "|" + naissance);
    };
};

TEST_F(ContexteEnrichiTest, IncompleteContextTakesTheWholeHeldIdentityAndItsFingerprint)
{
    const Json ctx = Json{{"nom", "Durand"}, {"prenom", " "}, {"naissance", "03/03/1950"}, {"age", "76"},
                          {"patient_ref", "ancienne"}, {"pharmacie", "Officine"}};
    const Json out = contexte_enrichi(ctx, tenue, "", ref, TODAY);
    EXPECT_EQ(out["nom"], "Martin");
    EXPECT_EQ(out["prenom"], "Lea");
    EXPECT_EQ(out["naissance"], "01/02/1990");
    EXPECT_EQ(out["age"], "36");
    EXPECT_EQ(out["patient_ref"], "ref:Martin|Lea|01/02/1990");
    EXPECT_EQ(out["pharmacie"], "Officine");
    EXPECT_EQ(ctx["nom"], "Durand"); // the host's map is untouched

    // A held identity without birth date empties the birth date and the age.
    Json sans_date = tenue;
    sans_date["naissance"] = "";
    const Json vide = contexte_enrichi(Json{{"nom", "Durand"}, {"age", 40}}, sans_date, "", ref, TODAY);
    EXPECT_EQ(vide["naissance"], "");
    EXPECT_EQ(vide["age"], "");
}

TEST_F(ContexteEnrichiTest, CompleteContextTakesOnlyTheBirthDateOfTheSamePerson)
{
    const Json meme = contexte_enrichi(Json{{"nom", " MARTIN"}, {"prenom", "lea "}, {"naissance", nullptr}, {"age", 0}},
                                       tenue, "", ref, TODAY);
    EXPECT_EQ(meme["nom"], " MARTIN");
    EXPECT_EQ(meme["naissance"], "01/02/1990");
    EXPECT_EQ(meme["age"], "36");
    EXPECT_FALSE(meme.contains("patient_ref"));

    const Json autre = contexte_enrichi(Json{{"nom", "Petit"}, {"prenom", "Lea"}, {"naissance", ""}}, tenue, "", ref,
                                        TODAY);
    EXPECT_EQ(autre["nom"], "Petit");
    EXPECT_EQ(autre["naissance"], "");
    EXPECT_EQ(autre["age"], "");
    EXPECT_EQ(appels, 0);
}

TEST_F(ContexteEnrichiTest, AgeAndPharmacistAreOnlyFilledWhenEmpty)
{
    const Json out = contexte_enrichi(Json{{"nom", "A"}, {"prenom", "B"}, {"naissance", "15/06/1982"}, {"age", "12"},
                                           {"pharmacien", "Dr Roux"}},
                                      nullptr, "Dr Blanc", {}, TODAY);
    EXPECT_EQ(out["age"], "12");
    EXPECT_EQ(out["pharmacien"], "Dr Roux");

    const Json neuf = contexte_enrichi(Json{{"pharmacien", "  "}}, nullptr, "Dr Blanc", {}, TODAY);
    EXPECT_EQ(neuf["pharmacien"], "Dr Blanc");
    EXPECT_FALSE(contexte_enrichi(Json::object(), nullptr, "", {}, TODAY).contains("pharmacien"));
}

TEST_F(ContexteEnrichiTest, FailingFingerprintKeepsTheHostsReference)
{
    testing::LogCapture capture("velmora.entretien");
    const RefProvider en_panne = [](const std::string&, const std::string&, const std::string&)
        -> std::optional<std::string> { throw std::runtime_error("hds down"); };
    const Json out = contexte_enrichi(Json{{"patient_ref", "hote"}}, tenue, "", en_panne, TODAY);
    EXPECT_EQ(out["patient_ref"], "hote");
    EXPECT_EQ(out["nom"], "Martin");
    EXPECT_EQ(capture.messages(spdlog::level::debug),
              std::vector<std::string>{"[ENTRETIEN] empreinte de l'identité tenue : hds down"});

    const RefProvider rien = [](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>();
    };
    EXPECT_EQ(contexte_enrichi(Json{{"patient_ref", "hote"}}, tenue, "", rien, TODAY)["patient_ref"], "");
}

} // namespace contexte_panneau_test
} // namespace velmora::entretien
