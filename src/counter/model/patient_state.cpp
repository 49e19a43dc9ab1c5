#include "counter/model/patient_state.h"

namespace velmora::counter {

namespace {

template <class T>
void assign_if_named(T& field, const std::optional<T>& named)
{
    if (named) {
        field = *named;
    }
}

} // namespace

void apply_patient_update(PatientState& state, const PatientStateUpdate& update)
{
    assign_if_named(state.status, update.status);
    assign_if_named(state.nom, update.nom);
    assign_if_named(state.prenom, update.prenom);
    assign_if_named(state.age, update.age);
    assign_if_named(state.ti, update.ti);
    assign_if_named(state.dob, update.dob);
    assign_if_named(state.label, update.label);
    assign_if_named(state.eligibilities, update.eligibilities);
    assign_if_named(state.pending_opioid, update.pending_opioid);
    assign_if_named(state.opioid_promoted, update.opioid_promoted);
    assign_if_named(state.window_last_seen, update.window_last_seen);
}

PatientStateUpdate patient_reset_update()
{
    const PatientState initial{};
    return PatientStateUpdate{
        .status = initial.status,
        .nom = initial.nom,
        .prenom = initial.prenom,
        .age = initial.age,
        .ti = initial.ti,
        .dob = initial.dob,
        .label = initial.label,
        .eligibilities = initial.eligibilities,
        .pending_opioid = initial.pending_opioid,
        .opioid_promoted = initial.opioid_promoted,
    };
}

PatientState PatientStateHolder::get_patient_state() const
{
    const std::lock_guard lock(patient_state_lock_);
    return patient_state_;
}

void PatientStateHolder::set_patient_state(const PatientStateUpdate& update)
{
    const std::lock_guard lock(patient_state_lock_);
    apply_patient_update(patient_state_, update);
}

void PatientStateHolder::modify(const std::function<void(PatientState&)>& change)
{
    const std::lock_guard lock(patient_state_lock_);
    change(patient_state_);
}

} // namespace velmora::counter
