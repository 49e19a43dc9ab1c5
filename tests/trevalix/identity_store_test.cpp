#include "trevalix/identity_store.h"

#include <gtest/gtest.h>

#include "core/log_record.h"

#include "support/log_capture.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::identity_store_test {

using velmora::testing::LogCapture;

TEST(NormalizeIdentity, FoldsAccentsCaseHyphensApostrophesAndBlanks)
{
    EXPECT_EQ(normalize_identity("  ÀB-cD'e  "), "ab cd e");
    EXPECT_EQ(normalize_identity("Straße"), "strasse");
    EXPECT_EQ(normalize_identity("O’Neil"), "o’neil");  // the typographic apostrophe stays
    EXPECT_EQ(normalize_identity("Le \t Gall"), "le gall");
    EXPECT_EQ(normalize_identity("-'-"), "");
}

class IdentityStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 0.0);
    IdentityStore store{IDENTITY_TTL_S, clock};
};

TEST_F(IdentityStoreTest, SamePatientIsToldByNormalisedNamesAndLivesExactlyTheTtl)
{
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_FALSE(store.note(" - ", "'"));
    EXPECT_TRUE(store.note("Dupont-Durand", "Hélène"));
    EXPECT_FALSE(store.note("dupont durand", "HELENE"));
    EXPECT_FALSE(store.note("DUPONT'DURAND ", " helene"));
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"identité patient — nouveau patient (TTL 900 s)"});
    EXPECT_EQ(core::redact(log.messages(spdlog::level::info)[0]), "identité patient — nouveau patient (TTL 900 s)")
        << "the log guard finds no identity in it: there is none";
    EXPECT_TRUE(store.note("Dupont-Durand", "Hélène Marie"));  // a first-name word more: another patient

    clock->set_monotonic(900.0);
    EXPECT_FALSE(store.note("Dupont-Durand", "Hélène Marie"));
    store.touch("Autre", "Nom");
    clock->set_monotonic(1800.0);
    EXPECT_TRUE(store.current());
    clock->set_monotonic(1800.5);
    EXPECT_FALSE(store.current());
    EXPECT_EQ(store.display_names(), DisplayNames{});
}

TEST_F(IdentityStoreTest, FirstLabelAndBirthDateStayAndResetLogsOnlyTheReason)
{
    store.note("Martin", "Paul");
    store.note("MARTIN", "paul", "MARTIN PAUL", "01/02/1950");
    store.note("Martin", "Paul", "AUTRE LABEL", "02/02/1950");
    const auto held = store.current();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->nom, "Martin");
    EXPECT_EQ(held->label, "MARTIN PAUL");
    EXPECT_EQ(held->dob, "01/02/1950");

    LogCapture log(TREVALIX_LOGGER);
    store.reset();
    store.reset("depart");
    store.note("Martin", "Paul");
    clock->advance(1000);
    store.reset("depart");  // expired but not yet dropped: still held
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"identité patient purgée (sans motif)",
                                        "identité patient — nouveau patient (TTL 900 s)",
                                        "identité patient purgée (depart)"}));
}

TEST_F(IdentityStoreTest, DisplayNamesFollowTheLabelWhenItBeginsWithTheSurname)
{
    struct Case {
        const char* nom;
        const char* prenom;
        const char* label;
        DisplayNames shown;
    };
    const Case cases[] = {
        {"aa", "bb", "AA BB-CC", {"AA", "BB-CC"}},
        {"Aa-Bb", "cc", "AA BB CC DD", {"AA BB", "CC DD"}},
        {"aa", "bb", "AA", {"AA", "bb"}},
        {"aa", "bb", "XX YY", {"aa", "bb"}},
        {"aa", "bb", "- AA BB", {"- AA", "BB"}},  // a lone hyphen neither breaks nor completes the match
        {"aa", "bb", "", {"aa", "bb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        store.reset();
        store.note(c.nom, c.prenom, std::string(c.label));
        EXPECT_EQ(store.display_names(), c.shown);
    }
}

TEST(NomConcorde, MatchesAnyPrescriptionSurnameWordWithOneTypingDifferenceFromFiveLetters)
{
    using nlohmann::json;
    struct Case {
        json patients;
        const char* nom;
        const char* prenom;
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {json::array(), "Martin", "Paul", std::nullopt},
        {json::array({"Martin", {{"prenom", "x"}}, {{"nom", "Mme L"}}}), "Martin", "Paul", std::nullopt},
        {json::array({{{"nom", "Martin"}}}), "", "", std::nullopt},
        {json::array({{{"nom", "Martin"}}}), "Madame", "Veuve", std::nullopt},
        {json::array({{{"nom", "LE-GALL'É"}}}), "gall", "e", true},
        {json::array({{{"nom", "Martyn"}}}), "Martin", "Paul", true},     // substitution
        {json::array({{{"nom", "Marttin"}}}), "Martin", "Paul", true},    // insertion
        {json::array({{{"nom", "Matin"}}}), "Martin", "Paul", true},      // deletion
        {json::array({{{"nom", "Mratin"}}}), "Martin", "Paul", false},    // two swapped letters
        {json::array({{{"nom", "Bral"}}}), "Brel", "Jacques", false},     // four letters: exact only
        {json::array({{{"nom", "Paul"}}}), "Martin", "Paul", true},       // fields swapped
        {json::array({{{"nom", "Durand"}}, {{"nom", "Martin"}}}), "Martin", "Paul", true},
        {json::array({{{"nom", "Durand"}}, {{"nom", "Bernard"}}, {{"nom", ""}}}), "Martin", "Paul", false},
        {json::array({{{"nom", "Mme. Durand"}}}), "Mme.", "X", true},     // a title with a full stop is a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patients.dump() + " / " + c.nom);
        EXPECT_EQ(nom_concorde(c.patients, c.nom, c.prenom), c.answer);
    }
}

} // namespace velmora::trevalix::identity_store_test
