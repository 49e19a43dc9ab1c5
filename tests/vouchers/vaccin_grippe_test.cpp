#include "vouchers/vaccin_grippe.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora::vouchers {
namespace vaccin_grippe_test {

struct Cas {
    const char* libelle;
    std::optional<std::string> attendu;
};

TEST(VaccinGrippe, RecognisesBrandsAtTheStartOfAWordAndAnswersTheNormalisedLabel)
{
    const Cas cas[] = {
        {"vaxigrip  tetra   ", "VAXIGRIP TETRA"},
        {"Immugrip\tsusp\ninj", "IMMUGRIP SUSP INJ"},
        {"INFLUVACTETRA", "INFLUVACTETRA"},        // no boundary needed after the brand
        {"EFLUELDA inj", "EFLUELDA INJ"},          // through its own brand, not the FLU inside it
        {"vaccin-fluarix", "VACCIN-FLUARIX"},      // a hyphen starts a word
        {"fluad tétra straße", "FLUAD TÉTRA STRASSE"}, // full upper-casing keeps accents, ß becomes SS
        {"XFLUAD", std::nullopt},
        {"2FLUARIX", std::nullopt},
        {"_FLUCELVAX", std::nullopt},
        {"ÉFLUAD", std::nullopt},                  // an accented letter is a word character
        {"VACCIN GRIPPE FLU", std::nullopt},
        {"DOLIPRANE 1000", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(vaccin_grippe(c.libelle), c.attendu) << c.libelle;
    }
}

} // namespace
} // namespace velmora::vouchers
