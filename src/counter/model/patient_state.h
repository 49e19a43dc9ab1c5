#pragma once

// The record of the patient now served at the counter, as the monitoring loop, the basket session and the GUI
// share it. It lives in memory only: nothing of it is written to disk or logged.
//
// One `PatientStateHolder` is owned by the program and handed by reference. Readers get a copy; writers name
// the fields they replace, all at once under the holder's lock. A caller that must read and write the record in
// one step (the promotions of the basket session) uses `modify`.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::counter {

// Eligibility items as the eligibility server sends them (JSON objects), in display order.
using EligibilityItems = std::vector<nlohmann::json>;

inline constexpr const char* PATIENT_STATUS_IDLE = "idle";
inline constexpr const char* PATIENT_STATUS_FOUND = "found";

struct PatientState {
    // "found" while eligibilities are shown for this patient, "idle" otherwise.
    std::string status = PATIENT_STATUS_IDLE;
    // Surname and first name as read in the patient panel.
    std::optional<std::string> nom{};
    std::optional<std::string> prenom{};
    // Age in years: read on screen, replaced at each "ok" answer by the age kept for the check-up.
    std::optional<long long> age{};
    // The household number as the eligibility answer gives it (any JSON value).
    std::optional<nlohmann::json> ti{};
    // Birth date, ISO form.
    std::optional<std::string> dob{};
    // The pharmacy software's one-field label (surname, a space, first name).
    std::optional<std::string> label{};
    EligibilityItems eligibilities{};
    // Opioid-interview items held back until a step-II opioid box is scanned.
    EligibilityItems pending_opioid{};
    bool opioid_promoted = false;
    // Wall-clock seconds at which the billing window was last found; 0.0 after a full reset.
    double window_last_seen = 0.0;

    bool operator==(const PatientState&) const = default;
};

// The fields one call replaces; a member left empty keeps the field as it is. For a field that may itself hold
// nothing, the inner value says what to store: `.nom = std::optional<std::string>{}` clears the surname, while
// `.nom = std::nullopt` leaves it alone.
struct PatientStateUpdate {
    std::optional<std::string> status{};
    std::optional<std::optional<std::string>> nom{};
    std::optional<std::optional<std::string>> prenom{};
    std::optional<std::optional<long long>> age{};
    std::optional<std::optional<nlohmann::json>> ti{};
    std::optional<std::optional<std::string>> dob{};
    std::optional<std::optional<std::string>> label{};
    std::optional<EligibilityItems> eligibilities{};
    std::optional<EligibilityItems> pending_opioid{};
    std::optional<bool> opioid_promoted{};
    std::optional<double> window_last_seen{};
};

// Applies the named fields of `update` to `state`.
void apply_patient_update(PatientState& state, const PatientStateUpdate& update);

// An update that puts every field back to its start value except `window_last_seen` (the reset of an unreadable,
// empty or hidden panel). Add `.window_last_seen = 0.0` for the full reset of a closed billing window.
PatientStateUpdate patient_reset_update();

class PatientStateHolder {
public:
    PatientStateHolder() = default;
    PatientStateHolder(const PatientStateHolder&) = delete;
    PatientStateHolder& operator=(const PatientStateHolder&) = delete;

    // A copy of the record.
    PatientState get_patient_state() const;

    // Replaces the named fields in one step; values are stored as given. Must not be called from `modify`.
    void set_patient_state(const PatientStateUpdate& update);

    // Runs `change` on the record under the lock, for a read-modify-write. `change` works in memory only: no
    // input or output, logging, signal or call into another memory.
    void modify(const std::function<void(PatientState&)>& change);

private:
    mutable std::mutex patient_state_lock_;
    PatientState patient_state_;
};

} // namespace velmora::counter
