#pragma once

// The references by which the counter designates a patient to the health-data server, which never receives a
// name or a birth date:
// - the household pseudonym (SHA-256 of "<pharmacy number>:<household number>"), under which refusals are kept;
// - the canonical identity (surname, first name) of the patient at the counter, as the pharmacy software
//   stores it, from which the per-person fingerprints are computed;
// - the main accompaniment fingerprint and its aliases, computed by the patient identity module
//   (identity/patient_ref.h), never here;
// - the two references of the patient now at the counter that the accompaniment reads need.
//
// Everything is recomputed at each call and nothing is stored. Texts are UTF-8. No identity is ever logged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "identity/patient_ref.h"

namespace velmora::counter {

// `_hds_patient_ref`: 64 lower-case hexadecimal digits of SHA-256 over "<num_pharma>:<ti>", `ti` written as
// Python's str() writes it (an integer in decimal, a text as it is); nothing when `ti` is null.
std::optional<std::string> hds_patient_ref(std::string_view num_pharma, const nlohmann::json& ti);

// The name fields of the patient state read for the canonical identity: the pharmacy software's one-field
// label "NOM PRENOM" and the OCR reading of the patient panel.
struct PatientNames {
    std::string label{};
    std::string nom{};
    std::string prenom{};
};

struct CanonicalIdentity {
    std::string nom{};
    std::string prenom{};

    bool operator==(const CanonicalIdentity&) const = default;
};

// `_identite_canonique`: without label, the OCR pair (blanks trimmed). With a label that begins with the OCR
// surname (first compared in norm_ident form, then character for character, case aside), the OCR surname and
// the rest of the label; otherwise the whole label and an empty first name.
CanonicalIdentity identite_canonique(const PatientNames& names);

// `_hds_accomp_patient_ref`: the main fingerprint of the person (identity::empreinte with the pharmacy number
// first), or nothing when the identity has no name token or no readable birth date.
std::optional<identity::PatientFingerprint> hds_accomp_patient_ref(
    std::string_view num_pharma, std::string_view nom, std::string_view prenom, std::string_view naissance);

// `_hds_accomp_aliases`: identity::alias_refs with the pharmacy number first, unchanged; an error gives an empty
// list and the debug line "[HDS] alias d'empreinte incalculables : %s".
std::vector<identity::FingerprintAlias> hds_accomp_aliases(std::string_view num_pharma, std::string_view nom,
                                                           std::string_view prenom, std::string_view naissance,
                                                           std::string_view nir = {});

// A copy of what the patient state holds for the references of the patient at the counter.
struct CurrentPatient {
    PatientNames names{};
    std::string dob{};
};

struct CurrentPatientSources {
    // NUM_PHARMA at the moment of the call.
    std::function<std::string()> num_pharma{};
    // A copy of the patient state, taken under its own lock.
    std::function<CurrentPatient()> patient{};
    // The `patient_ref` of the interview prefill context (`_entretien_context`): the fingerprint the interview
    // forms carry, empty when there is none.
    std::function<std::string()> context_patient_ref{};
};

// `_hds_accomp_aliases_courants`: the aliases of the canonical identity and birth date of the patient at the
// counter, without social security number.
std::vector<identity::FingerprintAlias> hds_accomp_aliases_courants(const CurrentPatientSources& sources);

// `_hds_accomp_ref_courant`: the prefill context's fingerprint, or nothing when it is empty, so that reads use
// exactly the fingerprint the interview forms record under.
std::optional<identity::PatientFingerprint> hds_accomp_ref_courant(const CurrentPatientSources& sources);

} // namespace velmora::counter
