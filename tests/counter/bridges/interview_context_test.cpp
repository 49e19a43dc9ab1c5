#include "counter/bridges/interview_context.h"

#include "core/clock.h"
#include "entretien/memoire_produit.h"
#include "counter/model/current_operator.h"
#include "counter/model/eligibility_recall.h"
#include "counter/bridges/bon_grippe_memory.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/model/patient_state.h"
#include "vouchers/bon_vaccin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::counter {
namespace interview_context_test {

using nlohmann::json;

json elig(const std::string& category, const json& molecule = nullptr)
{
    json item = {{"category", category}, {"label", category}};
    if (!molecule.is_null()) {
        item["molecule"] = molecule;
    }
    return item;
}

struct InterviewContextTest : ::testing::Test {
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    PatientStateHolder patient;
    LastEligibilities recall{*clock};
    CurrentOperatorHolder operateur;
    BonGrippeMemory grippe{{.clock = clock}};
    vouchers::MemoireVaccin autre{{.horloge = clock}};
    entretien::MemoireProduit opioide{entretien::PRODUIT_TTL_S, [this] { return clock->monotonic(); }};
    json branding = {{"ticket_pharmacy_name", "  Pharmacie du Port  "}, {"ticket_pharmacy_address", "1 quai Sud"}};
    InterviewContextProvider provider{InterviewContextSources{
        .patient = patient,
        .recall = recall,
        .operateur = operateur,
        .vaccin_grippe = grippe,
        .vaccin_autre = autre,
        .opioide_scanne = opioide,
        .ticket_branding = [this] { return branding; },
        .num_pharma = [] { return std::string("123456"); },
    }};
};

TEST_F(InterviewContextTest, NoPatientLeavesIdentityEmptyAndKeepsPharmacyAndOperator)
{
    operateur.set_current_operator(json("42"), json(7));
    const auto context = provider._entretien_context();

    std::vector<std::string> keys;
    for (const auto& [key, value] : context.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"nom", "prenom", "age", "naissance", "patient_ref", "pharmacie",
                                              "adresse_pharmacie", "telephone_pharmacie", "molecule_by_interview",
                                              "vaccin_grippe", "vaccin_autre", "operateur"}));
    for (const char* key : {"nom", "prenom", "age", "naissance", "patient_ref", "telephone_pharmacie",
                            "vaccin_grippe", "vaccin_autre"}) {
        EXPECT_EQ(context[key], "") << key;
    }
    EXPECT_EQ(context["pharmacie"], "Pharmacie du Port");
    EXPECT_EQ(context["adresse_pharmacie"], "1 quai Sud");
    EXPECT_EQ(context["molecule_by_interview"], json::object());
    EXPECT_EQ(context["operateur"], operateur.operateur_courant_code().value());

    operateur.set_current_operator(std::nullopt, std::nullopt);
    EXPECT_TRUE(provider._entretien_context()["operateur"].is_null());
}

TEST_F(InterviewContextTest, PatientIdentityUsesTheCanonicalPairAndTheFormsFingerprint)
{
    patient.set_patient_state({.nom = std::optional<std::string>("MARTIN"),
                               .prenom = std::optional<std::string>("Anne"),
                               .age = std::optional<long long>(0),
                               .dob = std::optional<std::string>("1950-04-03"),
                               .label = std::optional<std::string>("MARTIN ANNE-MARIE")});
    const auto context = provider._entretien_context();
    EXPECT_EQ(context["nom"], "MARTIN");
    EXPECT_EQ(context["prenom"], "ANNE-MARIE");
    EXPECT_EQ(context["age"], "0");
    EXPECT_EQ(context["naissance"], "03/04/1950");
    EXPECT_EQ(context["patient_ref"], hds_accomp_patient_ref("123456", "MARTIN", "ANNE-MARIE", "1950-04-03").value());
    EXPECT_EQ(context["patient_ref"].get<std::string>().size(), 64U);
}

TEST_F(InterviewContextTest, MoleculesPerInterviewJoinedInOrderWithoutRepeats)
{
    patient.set_patient_state({.eligibilities = EligibilityItems{
                                   elig("ACCOMP_ANTICANCER_LC", "CAPECITABINE"),
                                   elig("ACCOMP_ANTICANCER_AUTRES", "IMATINIB"),
                                   elig("ACCOMP_ANTICANCER_LC", "CAPECITABINE"),
                                   elig("ACCOMP_AVK"),
                                   elig("VACCIN_GRIPPE", "VAXIGRIP"),
                                   elig("OPIOID_PALIER2", "TRAMADOL"),
                               }});
    EXPECT_EQ(provider._accomp_molecules_by_interview(),
              (json{{"anticancer", "CAPECITABINE + IMATINIB"}, {"opioides", "TRAMADOL"}}));
}

TEST_F(InterviewContextTest, ScannedOpioidOverridesForItsTimeToLive)
{
    patient.set_patient_state({.eligibilities = EligibilityItems{elig("OPIOID_PALIER2", "TRAMADOL")}});
    ASSERT_TRUE(opioide.noter("IZALGI 500MG/25MG"));
    clock->advance(600.0);
    EXPECT_EQ(provider._accomp_molecules_by_interview()["opioides"], "IZALGI 500MG/25MG");
    clock->advance(360.0);
    EXPECT_EQ(provider._accomp_molecules_by_interview()["opioides"], "TRAMADOL");
}

TEST_F(InterviewContextTest, RecallServesTheMoleculesWhenTheStateHoldsNone)
{
    recall.note_eligibilities(std::string("MARTIN"), std::string("ANNE"),
                              EligibilityItems{elig("ACCOMP_ASTHME", "SALBUTAMOL")});
    EXPECT_EQ(provider._accomp_molecules_by_interview(), (json{{"asthme", "SALBUTAMOL"}}));
    clock->advance(121.0);
    EXPECT_EQ(provider._accomp_molecules_by_interview(), json::object());
}

TEST_F(InterviewContextTest, VaccinesComeFromTheirMemories)
{
    grippe.note_vaccin_grippe("VAXIGRIP TETRA");
    autre.noter("PREVENAR 20");
    const auto context = provider._entretien_context();
    EXPECT_EQ(context["vaccin_grippe"], "VAXIGRIP TETRA");
    EXPECT_EQ(context["vaccin_autre"], "PREVENAR 20");
}

} // namespace
} // namespace velmora::counter
