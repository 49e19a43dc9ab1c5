#include "entretien/identite_lgo.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace identite_lgo_test {

using Json = nlohmann::ordered_json;
using Cible = EcritureLgo::Cible;

TEST(ValeursLgo, TakesOnlyCheckedValuesFromAnOkAnswer)
{
    const Json complet = Json::parse(R"({"status": "ok", "naissance": " 03/04/1985 ", "nir": "1850578006084",
                                          "organisme": "011234567", "autre": "x"})");
    EXPECT_EQ(valeurs_lgo(complet).dump(),
              Json({{"naissance", "03/04/1985"}, {"num_secu", "1 85 05 78 006 084 91"},
                    {"regime", "01 123 4567 - régime général"}})
                  .dump());

    struct Case {
        const char* reponse;
        const char* valeurs;
    };
    const Case cases[] = {
        {R"({"status": "offline", "naissance": "03/04/1985"})", "{}"},
        {R"({"naissance": "03/04/1985"})", "{}"},
        {R"({"status": "ok", "naissance": "1985-04-03"})", "{}"},
        {R"({"status": "ok", "naissance": "99/99/1985"})", R"({"naissance":"99/99/1985"})"}, // shape only
        {R"({"status": "ok", "nir": "185057800608490"})", "{}"},                            // wrong key
        {R"({"status": "ok", "nir": "1.85.05.78.006.084-91"})", R"({"num_secu":"1 85 05 78 006 084 91"})"},
        {R"({"status": "ok", "nir": "1 00 00 2a 000 000"})", R"({"num_secu":"1 00 00 2A 000 000 19"})"},
        {R"({"status": "ok", "organisme": "031234567"})", R"({"regime":"03 123 4567"})"},
        {R"({"status": "ok", "organisme": "02 123 4567"})", R"j({"regime":"02 123 4567 - régime agricole (MSA)"})j"},
        {R"({"status": "ok", "organisme": "01123456"})", "{}"},
        {"null", "{}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valeurs_lgo(Json::parse(c.reponse)).dump(), Json::parse(c.valeurs).dump()) << c.reponse;
    }
}

TEST(CiblesLgo, EmptyInputsTheLookupCanFill)
{
    EXPECT_EQ(cibles_lgo({{"nom", "A"}, {"naissance", "01/01/1990"}, {"age", "  "}}, {}),
              std::vector<std::string>{"age"});
    EXPECT_EQ(cibles_lgo({{"naissance", ""}, {"age", ""}}, {{"num_secu", ""}, {"regime", "x"}}),
              (std::vector<std::string>{"naissance", "age", "num_secu"}));
    EXPECT_TRUE(cibles_lgo({{"nom", "A"}, {"naissance", "01/01/1990"}, {"age", "36"}}, {}).empty());
}

TEST(EcrituresLgo, FillsOnlyEmptyInputsAndTheAgeFromTheNewBirthDate)
{
    const QDate today(2026, 6, 15);
    const Json valeurs = Json{{"naissance", "03/04/1985"}, {"num_secu", "1 85 05 78 006 084 91"}, {"regime", "01"}};
    const auto ecritures = ecritures_lgo(valeurs, {{"nom", "A"}, {"naissance", ""}, {"age", ""}},
                                         {{"num_secu", " "}, {"regime", "typed by hand"}}, today);
    EXPECT_EQ(ecritures, (std::vector<EcritureLgo>{{Cible::champ, "naissance", "03/04/1985"},
                                                   {Cible::complement, "num_secu", "1 85 05 78 006 084 91"},
                                                   {Cible::champ, "age", "41"}}));

    // A key present in both maps fills both inputs.
    EXPECT_EQ(ecritures_lgo(Json{{"regime", "R"}}, {{"regime", ""}}, {{"regime", ""}}, today).size(), 2U);
    // No values at all: the age still comes from the birth date typed in the panel.
    EXPECT_EQ(ecritures_lgo(Json::object(), {{"naissance", "15/06/1982"}, {"age", ""}}, {}, today),
              (std::vector<EcritureLgo>{{Cible::champ, "age", "44"}}));
    // No birth-date input: no age.
    EXPECT_TRUE(ecritures_lgo(Json{{"naissance", "03/04/1985"}}, {{"age", ""}}, {}, today).empty());
}

} // namespace identite_lgo_test
} // namespace velmora::entretien
