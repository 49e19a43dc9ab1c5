#include <gtest/gtest.h>

#include "ameli/age_naissance.h"

namespace velmora::ameli {
namespace age_naissance_test {

const QDate TODAY(2026, 6, 15);

TEST(AgeDepuisNaissance, WholeYearsOnlyForReadableDatesInRange)
{
    struct Case {
        const char* naissance;
        const char* age;
    };
    const Case cases[] = {
        {"15/06/1982", "44"},       // birthday today counts
        {"16/06/1982", "43"},       // the day before the birthday
        {"  15/06/1982 ", "44"},    // blanks around
        {"15/06/2026", "0"},
        {"16/06/1896", "129"},
        {"15/06/1896", ""},         // 130 years
        {"16/06/2026", ""},         // in the future
        {"5/06/1982", ""},
        {"15-06-1982", ""},
        {"15/06/82", ""},
        {"", ""},
        {"31/02/1980", ""},
        {"00/01/1980", ""},
        {"01/13/1980", ""},
        {"01/01/0000", ""},
        {"15/06/1982x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(age_depuis_naissance(c.naissance, TODAY), c.age) << c.naissance;
    }
    // Born on 29 February: one year less on 28 February than on 1 March.
    EXPECT_EQ(age_depuis_naissance("29/02/2000", QDate(2025, 2, 28)), "24");
    EXPECT_EQ(age_depuis_naissance("29/02/2000", QDate(2025, 3, 1)), "25");
}

} // namespace age_naissance_test
} // namespace velmora::ameli
