#include "counter/hds/hds_patient_refs.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace hds_patient_refs_test {

using nlohmann::json;

// Digests below were computed once with sha256sum over the texts in the comments.
// "750123:1234"
constexpr const char* HOUSEHOLD_1234 = "ad2913f49adc73144fc6c5c78b68055078b60b88c605caaa6e28d915aa7bc4fe";
// "750123:001234"
constexpr const char* HOUSEHOLD_001234 = "f510773de4459e420ffb091512284d6be4dfc80ef4bc87230d2d3871a1674e5b";
// "750123:accomp:v2:jean martin|1985-03-12"
constexpr const char* MARTIN_JEAN_V2 = "40898082ae15504fe5a32b6a72832a2b681c10d8e7ae94e137db6f17c1c5afa8";
// "750123:accomp:martin jean|1985-03-12"
constexpr const char* MARTIN_JEAN_V1 = "2ab25d6e4c2edd80a36106392c15b8da686bea98e05b2c3e230517d002ac9ca8";

TEST(HdsPatientRefs, HouseholdPseudonymHashesPharmacyAndHouseholdNumbers)
{
    EXPECT_EQ(hds_patient_ref("750123", 1234), HOUSEHOLD_1234);
    EXPECT_EQ(hds_patient_ref("750123", "1234"), HOUSEHOLD_1234);
    EXPECT_EQ(hds_patient_ref("750123", "001234"), HOUSEHOLD_001234);
    EXPECT_EQ(hds_patient_ref("750123", json()), std::nullopt);
}

TEST(HdsPatientRefs, CanonicalIdentityFollowsThePharmacySoftwareLabel)
{
    struct Case {
        const char* name;
        PatientNames names;
        CanonicalIdentity expected;
    };
    const std::vector<Case> cases{
        {"first name from the label, surname as read", {"MARTIN JEAN", "Martin", "Jaen"}, {"Martin", "JEAN"}},
        {"label trimmed", {"  MARTIN  JEAN \t", " Martin", ""}, {"Martin", "JEAN"}},
        {"no OCR surname", {"MARTIN JEAN", "", "Jean"}, {"MARTIN JEAN", ""}},
        {"no label", {"", "  Martin ", " Jean  "}, {"Martin", "Jean"}},
        {"label of another name", {"DURAND PAUL", "Martin", "Jean"}, {"DURAND PAUL", ""}},
        {"accent differs: normalised test passes, characters differ",
         {"LEFEVRE MARIE", "Lefèvre", "Marie"},
         {"LEFEVRE MARIE", ""}},
        {"same accents", {"LEFÈVRE MARIE", "Lefèvre", "Mari"}, {"Lefèvre", "MARIE"}},
        {"label is the surname alone", {"MARTIN", "Martin", "Jean"}, {"MARTIN", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identite_canonique(c.names), c.expected) << c.name;
    }
}

TEST(HdsPatientRefs, MainFingerprintNeedsANameAndABirthDate)
{
    EXPECT_EQ(hds_accomp_patient_ref("750123", "MARTIN", "Jean", "12/03/1985"), MARTIN_JEAN_V2);
    EXPECT_EQ(hds_accomp_patient_ref("750123", "MARTIN", "Jean", ""), std::nullopt);
    EXPECT_EQ(hds_accomp_patient_ref("750123", "", "", "12/03/1985"), std::nullopt);
}

bool has_genre(const std::vector<identity::FingerprintAlias>& aliases, std::string_view genre)
{
    return std::any_of(aliases.begin(), aliases.end(), [genre](const auto& alias) { return alias.genre == genre; });
}

TEST(HdsPatientRefs, PatientAtTheCounterUsesTheCanonicalIdentityWithoutSocialSecurityNumber)
{
    CurrentPatient patient{.names = {"MARTIN JEAN", "Martin", "Jaen"}, .dob = "12/03/1985"};
    std::string context_ref;
    const CurrentPatientSources sources{
        .num_pharma = [] { return std::string("750123"); },
        .patient = [&patient] { return patient; },
        .context_patient_ref = [&context_ref] { return context_ref; },
    };

    const auto aliases = hds_accomp_aliases_courants(sources);
    EXPECT_TRUE(std::find(aliases.begin(), aliases.end(), identity::FingerprintAlias{"v1", MARTIN_JEAN_V1})
                != aliases.end());
    EXPECT_FALSE(has_genre(aliases, identity::GENRE_NIR));
    EXPECT_EQ(hds_accomp_ref_courant(sources), std::nullopt);

    patient.dob.clear();
    context_ref = MARTIN_JEAN_V2;
    EXPECT_TRUE(hds_accomp_aliases_courants(sources).empty());
    EXPECT_EQ(hds_accomp_ref_courant(sources), MARTIN_JEAN_V2);
}

TEST(HdsPatientRefs, AliasesCarryTheSocialSecurityNumberWhenGiven)
{
    const auto with_nir = hds_accomp_aliases("750123", "MARTIN", "Jean", "", "1850375123456");
    ASSERT_EQ(with_nir.size(), 1u);
    EXPECT_EQ(with_nir[0].genre, identity::GENRE_NIR);
}

} // namespace
} // namespace velmora::counter
