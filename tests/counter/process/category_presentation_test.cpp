#include "counter/process/category_presentation.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace category_presentation_test {

constexpr const char* BLOOD = "\U0001FA78";
constexpr const char* PILL = "\U0001F48A";
constexpr const char* LUNGS = "\U0001FAC1";
constexpr const char* RIBBON = "\U0001F397\uFE0F";
constexpr const char* PREGNANT = "\U0001F930";
constexpr const char* TEST_TUBE = "\U0001F9EA";
constexpr const char* PETRI = "\U0001F9EB";
constexpr const char* SPEECH = "\U0001F4AC";
constexpr const char* STETHOSCOPE = "\U0001FA7A";
constexpr const char* SYRINGE = "\U0001F489";
constexpr const char* LEG = "\U0001F9B5";

struct Presentation {
    const char* category;
    const char* label;
    const char* tone;
    const char* icon;
};

class CategoryPresentation : public ::testing::TestWithParam<Presentation> {};

TEST_P(CategoryPresentation, LabelToneAndPictogram)
{
    const auto& c = GetParam();
    EXPECT_EQ(elig_cat_label(c.category), c.label);
    EXPECT_EQ(elig_tone(c.category), c.tone);
    EXPECT_EQ(elig_icon(c.category), c.icon);
    const std::string tone = elig_tone(c.category);
    EXPECT_NE(std::find(TONE_KEYS.begin(), TONE_KEYS.end(), tone), TONE_KEYS.end());
}

INSTANTIATE_TEST_SUITE_P(Categories, CategoryPresentation,
    ::testing::Values(
        // absent code
        Presentation{"", "", "amber", ""},
        // lower case accepted
        Presentation{"bilan_prevention", "Bilan prévention", "green", STETHOSCOPE},
        Presentation{"vaccine", "Vaccin", "orange", SYRINGE},
        // vaccines: the label wants the exact code or the code followed by "_"
        Presentation{"VACCINE_ZONA_65PLUS", "Vaccin", "orange", SYRINGE},
        Presentation{"VACCIN", "Vaccin", "orange", SYRINGE},
        Presentation{"VACCIN_GRIPPE", "Vaccin", "orange", SYRINGE},
        Presentation{"VACCINATION", "", "orange", SYRINGE},
        Presentation{"VACCINEX", "", "orange", SYRINGE},
        // accompaniments, in any case, with their billing suffixes
        Presentation{"ACCOMP_AVK", "Entretien", "avk", BLOOD},
        Presentation{"accomp_aod", "Entretien", "aod", PILL},
        Presentation{"Accomp_Asthme_LC", "Entretien", "asthme", LUNGS},
        Presentation{"ACCOMP_ANTICANCER_LC", "Entretien", "anticancer", RIBBON},
        Presentation{"ACCOMP_ANTICANCER_autres", "Entretien", "anticancer", RIBBON},
        Presentation{"ACCOMP_ANTICANCER_AUTRES", "Entretien", "anticancer", RIBBON},
        Presentation{"ACCOMP_DIABETE", "", "amber", ""},
        Presentation{"ACCOMP_", "", "amber", ""},
        Presentation{"ACCOMP_ANTICANCER_LC_AUTRES", "", "amber", ""},
        // interviews
        Presentation{"entretien_femme_enceinte", "Entretien", "rose", PREGNANT},
        Presentation{"SUIVI_FEMME_ENCEINTE", "", "rose", PREGNANT},
        Presentation{"OPIOID_INTERVIEW", "Entretien", "teal", SPEECH},
        Presentation{"ENTRETIEN_ASTHME", "Entretien", "teal", SPEECH},
        // screenings: TROD labelled as a screening but coloured as the pregnant-woman interview
        Presentation{"TROD_ANGINE", "Dépistage", "rose", TEST_TUBE},
        Presentation{"DEPISTAGE_COLORECTAL", "Dépistage", "blue", PETRI},
        // orthopaedics
        Presentation{"LPPR", "Orthopédie", "slate", LEG},
        Presentation{"LPP", "Orthopédie", "slate", LEG},
        Presentation{"LPP_ATTELLE", "Orthopédie", "slate", LEG},
        Presentation{"LPPR_GENOU", "Orthopédie", "slate", LEG},
        Presentation{"ORTHOPEDIE", "Orthopédie", "slate", LEG},
        Presentation{"ORTHESE_GENOU", "Orthopédie", "slate", LEG},
        Presentation{"LPPX", "", "slate", LEG},
        Presentation{"ORTHOPEDIE_X", "", "amber", ""},
        // QR-only MoovCare card and unknown families
        Presentation{"MOOVCARE_QR", "QR code", "amber", ""},
        Presentation{"moovcare_qr", "QR code", "amber", ""},
        Presentation{"STRIPS_GLYCEMIE", "", "amber", ""},
        Presentation{"ZZZ", "", "amber", ""}));

TEST(AccompToneKey, KeysOnlyForAccompaniments)
{
    struct Case {
        const char* category;
        const char* key;
    };
    const Case cases[] = {
        {"ACCOMP_AVK", "avk"}, {"accomp_anticancer_lc", "anticancer"}, {"ACCOMP_AOD_AUTRES", "aod"},
        {"ACCOMP_ASTHME_LC", "asthme"}, {"ACCOMP_OTHER", ""}, {"AVK", ""}, {"X_ACCOMP_AVK", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(accomp_tone_key(c.category), c.key);
    }
}

TEST(AccompToneKey, AnyTextIsAccepted)
{
    const std::string invalid_utf8 = "ACCOMP_\xff\xfe";
    EXPECT_EQ(accomp_tone_key(invalid_utf8), "");
    EXPECT_EQ(elig_tone(invalid_utf8), "amber");
    EXPECT_EQ(elig_cat_label(invalid_utf8), "");
    EXPECT_EQ(elig_icon(invalid_utf8), "");
}

} // namespace
} // namespace velmora::counter
