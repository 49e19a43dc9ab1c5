#include "counter/bridges/person_reset.h"

#include "core/clock.h"
#include "entretien/memoire_produit.h"
#include "counter/model/checkup_gate.h"
#include "counter/bridges/bon_grippe_memory.h"
#include "counter/model/test_strips.h"
#include "rarazuvuv/moovcare_qr.h"
#include "vouchers/bon_vaccin.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::counter {
namespace person_reset_test {

TEST(PersonReset, AnotherPersonForgetsEveryPerPersonMemory)
{
    const auto clock = std::make_shared<core::ManualClock>();
    const CheckupSettings settings;
    CheckupGate checkup{*clock, settings};
    TestStrips strips{*clock};
    BonGrippeMemory grippe{{.clock = clock}};
    vouchers::MemoireVaccin autre{{.horloge = clock}};
    entretien::MemoireProduit opioide{entretien::PRODUIT_TTL_S, [&clock] { return clock->monotonic(); }};
    rarazuvuv::Declencheur moovcare{rarazuvuv::SCAN_TTL_S, [&clock] { return clock->monotonic(); }};

    checkup.note_patient_age(47, AgeSource::Server);
    checkup.note_bilan_already_billed(true, 12);
    strips.note_pending_strips(
        "MARTIN", "ANNE",
        {nlohmann::json{{"category", "BANDELETTES"}, {"strips_counter", {{"boxes", {{"3400930000001", 50}}}}}}});
    grippe.note_vaccin_grippe("VAXIGRIP TETRA");
    autre.noter("PREVENAR 20");
    ASSERT_TRUE(opioide.noter("TRAMADOL 50MG"));
    ASSERT_FALSE(moovcare.armer(rarazuvuv::carte_scan()));
    ASSERT_TRUE(moovcare.scanner(true)) << "an armed trigger delivers its card on an anticancer box";
    ASSERT_TRUE(moovcare.armer(rarazuvuv::carte_scan())) << "the delivered card is still held for this patient";

    ASSERT_TRUE(checkup.bilan_prevention_eligible_age(true));
    ASSERT_TRUE(strips.pending_strips());
    ASSERT_FALSE(grippe.vaccin_grippe_courant().empty());
    ASSERT_FALSE(autre.courant().empty());

    reset_patient_age({.checkup = checkup,
                       .strips = strips,
                       .vaccin_grippe = grippe,
                       .vaccin_autre = autre,
                       .opioide_scanne = opioide,
                       .moovcare_scan = moovcare});

    EXPECT_FALSE(checkup.bilan_prevention_eligible_age(true));
    EXPECT_FALSE(checkup.memory().already_billed);
    EXPECT_FALSE(strips.pending_strips());
    EXPECT_EQ(grippe.vaccin_grippe_courant(), "");
    EXPECT_EQ(autre.courant(), "");
    EXPECT_EQ(opioide.courant(), "");
    EXPECT_FALSE(moovcare.armer(rarazuvuv::carte_scan())) << "the next person starts with a fresh trigger";
}

} // namespace
} // namespace velmora::counter
