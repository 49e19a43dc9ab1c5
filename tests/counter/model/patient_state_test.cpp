// The patient record: its start value, copies that do not reach the record, updates that touch only the fields
// they name (clearing a field included), the two resets and a read-modify-write.

#include "counter/model/patient_state.h"

#include <gtest/gtest.h>

namespace velmora::counter {
namespace patient_state_test {

using nlohmann::json;

PatientState found_patient()
{
    return PatientState{
        .status = PATIENT_STATUS_FOUND,
        .nom = "DUPONT",
        .prenom = "JEAN",
        .age = 61,
        .ti = json(4812),
        .dob = "1963-04-02",
        .label = "DUPONT JEAN",
        .eligibilities = {json{{"category", "vaccin_grippe"}}},
        .pending_opioid = {json{{"category", "entretien_opioide"}}},
        .opioid_promoted = true,
        .window_last_seen = 1'800'000'123.5,
    };
}

PatientStateUpdate full_update(const PatientState& s)
{
    return PatientStateUpdate{
        .status = s.status,
        .nom = s.nom,
        .prenom = s.prenom,
        .age = s.age,
        .ti = s.ti,
        .dob = s.dob,
        .label = s.label,
        .eligibilities = s.eligibilities,
        .pending_opioid = s.pending_opioid,
        .opioid_promoted = s.opioid_promoted,
        .window_last_seen = s.window_last_seen,
    };
}

TEST(PatientStateHolder, StartsIdleAndEmpty)
{
    const PatientStateHolder holder;
    const auto state = holder.get_patient_state();
    EXPECT_EQ(state.status, "idle");
    EXPECT_FALSE(state.nom || state.prenom || state.age || state.ti || state.dob || state.label);
    EXPECT_TRUE(state.eligibilities.empty());
    EXPECT_TRUE(state.pending_opioid.empty());
    EXPECT_FALSE(state.opioid_promoted);
    EXPECT_EQ(state.window_last_seen, 0.0);
}

TEST(PatientStateHolder, ReadersGetCopiesThatDoNotReachTheRecord)
{
    PatientStateHolder holder;
    holder.set_patient_state(full_update(found_patient()));

    auto copy = holder.get_patient_state();
    copy.eligibilities.push_back(json{{"category", "extra"}});
    copy.eligibilities.front()["category"] = "changed";
    copy.nom = "OTHER";

    EXPECT_EQ(holder.get_patient_state(), found_patient());
}

TEST(PatientStateHolder, UpdateReplacesOnlyTheNamedFields)
{
    PatientStateHolder holder;
    holder.set_patient_state(full_update(found_patient()));

    holder.set_patient_state({.age = 62});
    auto expected = found_patient();
    expected.age = 62;
    EXPECT_EQ(holder.get_patient_state(), expected);

    // An inner empty value clears the field; an outer empty one leaves it alone.
    holder.set_patient_state({.nom = std::nullopt, .ti = std::nullopt, .label = std::optional<std::string>{}});
    expected.label.reset();
    EXPECT_EQ(holder.get_patient_state(), expected);
}

TEST(PatientStateHolder, ResetsKeepOrClearTheWindowTime)
{
    PatientStateHolder holder;
    holder.set_patient_state(full_update(found_patient()));

    holder.set_patient_state(patient_reset_update());
    PatientState expected{};
    expected.window_last_seen = found_patient().window_last_seen;
    EXPECT_EQ(holder.get_patient_state(), expected);

    holder.set_patient_state(full_update(found_patient()));
    auto full_reset = patient_reset_update();
    full_reset.window_last_seen = 0.0;
    holder.set_patient_state(full_reset);
    EXPECT_EQ(holder.get_patient_state(), PatientState{});
}

TEST(PatientStateHolder, ModifyReadsAndWritesInOneStep)
{
    PatientStateHolder holder;
    holder.set_patient_state(full_update(found_patient()));

    holder.modify([](PatientState& state) {
        auto merged = state.pending_opioid;
        merged.insert(merged.end(), state.eligibilities.begin(), state.eligibilities.end());
        state.eligibilities = std::move(merged);
        state.pending_opioid = {};
    });

    const auto state = holder.get_patient_state();
    ASSERT_EQ(state.eligibilities.size(), 2u);
    EXPECT_EQ(state.eligibilities[0]["category"], "entretien_opioide");
    EXPECT_TRUE(state.pending_opioid.empty());
}

} // namespace
} // namespace velmora::counter
