#include "vouchers/bon_grippe.h"
#include "vouchers/nir.h"

#include <gtest/gtest.h>

namespace velmora::vouchers::nir_test {

struct NirCase {
    const char* brut;
    const char* attendu;
    bool valide;
};

TEST(NormaliserNir, ChecksCompletesAndNeverRepairs)
{
    const NirCase cases[] = {
        {"1 00 00 00 000 000", "100000000000047", true},
        {"100000000000048", "100000000000048", false},
        {"1.00.00.00.000.000", "100000000000047", true},
        {"1-00-00-00-000-000", "100000000000047", true},
        {"1\xC2\xA0" "00\xC2\xA0" "00 00 000 000", "100000000000047", true},
        {"1 00 00 2a 000 000", "100002A00000019", true}, // 2A counts as 19, upper-cased
        {"1000019000000", "100001900000019", true},
        {"1 00 00 2B 000 000", "10000" "2B000000" "46", true},
        {"1850578006084", "185057800608491", true},
        {"1 85 05 78 006 084 91", "185057800608491", true},
        {"100000000000", "100000000000", false},             // 12 characters
        {"10000000000004", "10000000000004", false},         // 14 characters
        {"1a0000000000047", "1A0000000000047", false},       // letter outside the department
        {"400000000000047", "400000000000047", false},       // first digit
        {"1000000000000AB", "1000000000000AB", false},       // letters in the key
        {"", "", false},
    };
    for (const auto& c : cases) {
        const auto [nir, valide] = normaliser_nir(c.brut);
        EXPECT_EQ(nir, c.attendu) << c.brut;
        EXPECT_EQ(valide, c.valide) << c.brut;
    }
}

TEST(FormaterNir, GroupsFifteenCharactersOnly)
{
    EXPECT_EQ(formater_nir("100000000000047"), "1 00 00 00 000 000 47");
    EXPECT_EQ(formater_nir("185057800608491"), "1 85 05 78 006 084 91");
    EXPECT_EQ(formater_nir("1000000000000"), "1000000000000");
    EXPECT_EQ(formater_nir(" 100000000000047"), " 100000000000047");
}

TEST(FormaterOrganisme, NineDigitsGroupedElseTrimmed)
{
    EXPECT_EQ(formater_organisme("01-341-0000"), "01 341 0000");
    EXPECT_EQ(formater_organisme("01.341.0000"), "01 341 0000");
    EXPECT_EQ(formater_organisme("011234567"), "01 123 4567");
    EXPECT_EQ(formater_organisme("  01341000 "), "01341000");
    EXPECT_EQ(formater_organisme(" 0134100001"), "0134100001");
    EXPECT_EQ(formater_organisme(""), "");
}

TEST(VoucherIdentityBoxes, DateWithRankAndBeneficiary)
{
    EXPECT_EQ(date_et_rang(" 01/01/1950 ", " 1 "), "01/01/1950 - rang 1");
    EXPECT_EQ(date_et_rang("01/01/1950", "  "), "01/01/1950");
    EXPECT_EQ(date_et_rang("", "2"), "");
    EXPECT_EQ(beneficiaire("  hélène de la tourß ", " "), "HÉLÈNE DE LA TOURSS");
    EXPECT_EQ(beneficiaire(" durand ", " Léa "), "DURAND Léa");
    EXPECT_EQ(beneficiaire("", " Paul"), "Paul");
    EXPECT_EQ(beneficiaire("", ""), "");
}

TEST(SourceAssurance, ExactTextsOfTheSoftwareCountAsRead)
{
    const ValeursLgo lu{.nir = "1 00 00 00 000 000 47", .organisme = "01 341 0000"};
    struct Case {
        const char* nir;
        const char* organisme;
        ValeursLgo lgo;
        const char* attendu;
    };
    const Case cases[] = {
        {"1 00 00 00 000 000 47", "01 341 0000", lu, "lgo"},
        {"1 00 00 00 000 000 48", "01 341 0000", lu, "partiel"},     // corrected by one digit
        {"1 00 00 00 000 000 47", "01 341 0000", {.organisme = "01 341 0000"}, "partiel"}, // typed NIR
        {"", "", {}, "manuel"},
        {"", "", {.nir = "", .organisme = ""}, "manuel"},
        {"100000000000047", "013410000", lu, "manuel"},               // same number, other text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(source_assurance(c.nir, c.organisme, c.lgo), c.attendu) << c.nir << " / " << c.organisme;
    }
}

TEST(BonGrippeActif, LastCoveredDayIncluded)
{
    EXPECT_TRUE(actif(QDate(2027, 1, 31)));
    EXPECT_FALSE(actif(QDate(2027, 2, 1)));
    EXPECT_EQ(actif(), QDate::currentDate() <= QDate(2027, 1, 31));
}

} // namespace velmora::vouchers::nir_test
