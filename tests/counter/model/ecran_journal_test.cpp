#include "counter/model/ecran_journal.h"

#include "core/clock.h"
#include "counter/process/app_log.h"
#include "rarazuvuv/lecture_ecran_wp.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::counter {
namespace ecran_journal_test {

using rarazuvuv::BirthDate;
using rarazuvuv::ScreenFields;

ScreenFields patient(const std::string& nom, const std::string& prenom, const std::string& naissance = "")
{
    return {{rarazuvuv::NOM, nom}, {rarazuvuv::PRENOM, prenom}, {rarazuvuv::NAISSANCE, naissance}};
}

struct PosoCall {
    std::string nom;
    std::string prenom;
    std::optional<std::chrono::year_month_day> dob;
    std::string source;
};

// A journal over the real tracker on a manual clock, recording every count and contact-point call.
struct JournalFixture : ::testing::Test {
    core::ManualClock clock;
    std::vector<std::string> counts;
    std::vector<PosoCall> poso;
    std::vector<std::string> resets;
    bool trevalix_present = true;
    bool trevalix_enabled = true;
    bool trevalix_fails = false;
    std::vector<HeldBox> held;

    EcranJournal journal{EcranJournalOptions{
        .module_present = true,
        .clock = [this] { return clock.monotonic(); },
        .mesure = [this](const std::string& nom, std::int64_t) { counts.push_back(nom); },
        .identite_poso =
            [this](const std::string& nom, const std::string& prenom,
                   const std::optional<std::chrono::year_month_day>& dob,
                   const std::string& source) { poso.push_back({nom, prenom, dob, source}); },
        .identite_poso_reset = [this](const std::string& motif,
                                      const std::string& source) { resets.push_back(motif + "/" + source); },
        .trevalix = [this]() -> std::optional<TrevalixView> {
            if (!trevalix_present) {
                return std::nullopt;
            }
            return TrevalixView{
                .enabled = [this] { return trevalix_enabled; },
                .codes = [this] {
                    if (trevalix_fails) {
                        throw std::runtime_error("sale window gone");
                    }
                    return held;
                },
            };
        },
    }};

    long count_of(const std::string& nom) const { return std::count(counts.begin(), counts.end(), nom); }

    // A patient read on screen and validated by an exact OCR reading.
    void validated_patient()
    {
        journal.ecran()->appliquer(patient("Dupont", "Jean", "12/03/1985"));
        clock.advance(3.0);
        journal._ecran_patient_ocr("DUPONT", "JEAN", {}, {}, "patient");
        ASSERT_TRUE(journal._ecran_identite_fiable());
    }
};

TEST(EcranJournalDates, PosologyDateNeedsAFourDigitYearAndARealDay)
{
    EXPECT_FALSE(date_poso(BirthDate{29, 2, 2023}));
    EXPECT_FALSE(date_poso(BirthDate{12, 3, 85}));
    EXPECT_FALSE(date_poso(BirthDate{12, 13, 1985}));
    EXPECT_FALSE(date_poso(std::nullopt));
    EXPECT_EQ(date_poso(BirthDate{12, 3, 1985}),
              std::chrono::year_month_day(std::chrono::year{1985}, std::chrono::March, std::chrono::day{12}));
    EXPECT_TRUE(date_poso(BirthDate{29, 2, 2024}));
}

TEST(EcranJournalSaleStart, BoxesStrictlyOlderThanThreeSecondsBelongToAnEarlierSale)
{
    EXPECT_TRUE(boxes_from_earlier_sale({{.ts = 96.9}, {.ts = 99.0}}, 100.0));
    EXPECT_FALSE(boxes_from_earlier_sale({{.ts = 97.0}, {.ts = 99.0}}, 100.0));
    EXPECT_FALSE(boxes_from_earlier_sale({{.ts = std::nullopt}}, 100.0));
    EXPECT_FALSE(boxes_from_earlier_sale({}, 100.0));
}

TEST_F(JournalFixture, ValidatedScreenNamesThePatientAndRecallsAreNotCounted)
{
    validated_patient();
    // The validation itself announces the patient from the screen.
    ASSERT_EQ(poso.size(), 1U);
    EXPECT_EQ(poso[0].nom, "Dupont");
    EXPECT_EQ(poso[0].prenom, "Jean");
    EXPECT_EQ(poso[0].source, "ecran");
    EXPECT_EQ(poso[0].dob,
              std::chrono::year_month_day(std::chrono::year{1985}, std::chrono::March, std::chrono::day{12}));

    clock.advance(10.0);
    journal.ecran()->appliquer(patient("Dupont", "Jean", "12/03/1985"));
    clock.advance(10.0);
    journal.ecran()->appliquer(patient("Dupont", "Jean", "12/03/1985"));
    EXPECT_EQ(poso.size(), 3U);
    EXPECT_EQ(count_of("ecran_poso_identite_ecran"), 1);
}

TEST_F(JournalFixture, ServerSwitchOffSilencesTheScreenIdentity)
{
    validated_patient();
    poso.clear();
    counts.clear();
    journal.set_actif(false);
    EXPECT_FALSE(journal._ecran_identite_fiable());

    const rarazuvuv::PatientPresent present{.nom = "Dupont", .prenom = "Jean", .source = "patient", .motif = "arrivee"};
    journal._ecran_evenement("patient_present", nullptr);
    journal._ecran_poso_identite(&present);
    journal.ecran()->appliquer(ScreenFields{{rarazuvuv::NOM, ""}, {rarazuvuv::PRENOM, ""}});
    journal.ecran()->appliquer(ScreenFields{{rarazuvuv::NOM, ""}, {rarazuvuv::PRENOM, ""}});
    EXPECT_TRUE(poso.empty());
    EXPECT_TRUE(resets.empty());
    EXPECT_EQ(count_of("ecran_poso_identite_ecran"), 0);
}

TEST_F(JournalFixture, EmptyFirstNameGivesNothingAndEmptyPanelResetsTheTab)
{
    validated_patient();
    poso.clear();
    const rarazuvuv::PatientPresent sans_prenom{.nom = "Dupont", .prenom = "", .source = "patient", .motif = "complete"};
    journal._ecran_poso_identite(&sans_prenom);
    EXPECT_TRUE(poso.empty());

    const rarazuvuv::ScreenEventInfo remplace = rarazuvuv::PatientParti{.motif = "remplace"};
    journal._ecran_evenement("patient_parti", &remplace);
    EXPECT_TRUE(resets.empty());
    const rarazuvuv::ScreenEventInfo vide = rarazuvuv::PatientParti{.motif = "vide"};
    journal._ecran_evenement("patient_parti", &vide);
    EXPECT_EQ(resets, std::vector<std::string>{"ecran_patient_parti/ecran"});
}

TEST_F(JournalFixture, SaleStartCountsOneOutcomeOnlyWithTheFeatureOn)
{
    const rarazuvuv::ScreenEventInfo debut = rarazuvuv::VenteDebut{.t = 100.0};
    held = {{.cip = "3400930000001", .ts = 96.9}, {.cip = "3400930000002", .ts = 99.0}};
    journal._ecran_evenement("vente_debut", &debut);
    held = {{.cip = "3400930000001", .ts = 97.0}};
    journal._ecran_evenement("vente_debut", &debut);
    EXPECT_EQ(counts, (std::vector<std::string>{"ecran_ordo_fusion_vente", "ecran_ordo_vente_neuve"}));

    counts.clear();
    trevalix_enabled = false;
    journal._ecran_evenement("vente_debut", &debut);
    trevalix_present = false;
    journal._ecran_evenement("vente_debut", &debut);
    trevalix_present = true;
    trevalix_enabled = true;
    trevalix_fails = true;
    journal._ecran_evenement("vente_debut", &debut);
    EXPECT_TRUE(counts.empty());
}

TEST_F(JournalFixture, DeliveryControlTellsTheTrackerWhetherTheFeatureIsOff)
{
    // With the feature off the tracker counts no prescription comparison; with it on and nothing held it does.
    journal.ecran()->appliquer(patient("Dupont", "Jean"));
    counts.clear();
    trevalix_enabled = false;
    journal._ecran_controle(true);
    EXPECT_EQ(std::count_if(counts.begin(), counts.end(), [](const std::string& c) { return c.rfind("ecran_ordo", 0) == 0; }), 0);
    const auto off_counts = counts.size();
    EXPECT_GT(off_counts, 0U);

    counts.clear();
    trevalix_enabled = true;
    held.clear();
    journal._ecran_controle(true);
    EXPECT_GT(std::count_if(counts.begin(), counts.end(), [](const std::string& c) { return c.rfind("ecran_ordo", 0) == 0; }), 0);

    // Reading the held boxes fails: the tracker is not called for this control.
    counts.clear();
    trevalix_fails = true;
    journal._ecran_controle(true);
    EXPECT_TRUE(counts.empty());
}

// The tracker is shared (the reading thread, the OCR and the basket hold it) and may outlive the journal: its
// events then reach nothing.
TEST(EcranJournalLifetime, TrackerOutlivingTheJournalRaisesEventsIntoNothing)
{
    core::ManualClock clock;
    std::vector<std::string> named;
    std::optional<EcranJournal> journal{EcranJournalOptions{
        .module_present = true,
        .clock = [&clock] { return clock.monotonic(); },
        .identite_poso = [&named](const std::string& nom, const std::string&,
                                  const std::optional<std::chrono::year_month_day>&,
                                  const std::string&) { named.push_back(nom); },
    }};
    const std::shared_ptr<rarazuvuv::SuiviEcran> ecran = journal->ecran();
    ecran->appliquer(patient("Dupont", "Jean", "12/03/1985"));
    clock.advance(3.0);
    journal->_ecran_patient_ocr("DUPONT", "JEAN", {}, {}, "patient");
    clock.advance(10.0);
    ecran->appliquer(patient("Dupont", "Jean", "12/03/1985"));
    ASSERT_EQ(named.size(), 2U) << "the screen names the validated patient, then recalls them";

    journal.reset();
    clock.advance(10.0);
    ecran->appliquer(patient("Dupont", "Jean", "12/03/1985"));
    ecran->appliquer(patient("", ""));
    ecran->appliquer(patient("", ""));
    EXPECT_EQ(named.size(), 2U);
}

TEST(EcranJournalAbsent, WithoutTheModuleEverythingIsSilent)
{
    std::vector<std::string> counts;
    EcranJournal journal{EcranJournalOptions{
        .module_present = false,
        .mesure = [&counts](const std::string& nom, std::int64_t) { counts.push_back(nom); },
    }};
    EXPECT_EQ(journal.ecran(), nullptr);
    EXPECT_FALSE(journal._ecran_identite_fiable());
    journal._ecran_zevevidaz("3400930000001");
    journal._ecran_envoi({"3400930000001"}, true);
    journal._ecran_controle(true);
    journal._ecran_patient_ocr("DUPONT", "JEAN", {}, {}, "patient");
    EXPECT_TRUE(counts.empty());
}

TEST(EcranJournalLog, JournalLinesGoToTheApplicationLogWithTheirTag)
{
    velmora::testing::LogCapture capture{APP_LOGGER_NAME};
    EcranJournal::journal("vente 2 lignes, codes 3400930000001");
    EXPECT_EQ(capture.messages(spdlog::level::info),
              std::vector<std::string>{"[ECRAN] vente 2 lignes, codes 3400930000001"});
}

} // namespace
} // namespace velmora::counter
