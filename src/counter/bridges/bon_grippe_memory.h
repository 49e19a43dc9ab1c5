#pragma once

// What the vaccination vouchers take from the counter:
// - the flu vaccine sold: a box scanned into the basket that names a flu vaccine (vouchers/vaccin_grippe.h) is
//   remembered for VACCIN_GRIPPE_TTL_S on the wall clock, so the interview context ("vaccin_grippe") can name it
//   on the flu-vaccination form; a new patient forgets it;
// - each identity the monitoring loop reads, handed to the vouchers' held identity (vouchers/identite_tenue.h);
// - the insurance lookup of the voucher panels, fail-open.
//
// Memory only: no label, name or date is written or logged here.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "vouchers/identite_tenue.h"

namespace velmora::counter {

// Seconds during which a noted flu vaccine stays current.
inline constexpr double VACCIN_GRIPPE_TTL_S = 1800.0;

struct BonGrippeMemoryOptions {
    // Read for its wall time; the system's clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

// Thread-safe: the scan-log reader notes, the monitoring thread resets, the interview context reads.
class BonGrippeMemory {
public:
    explicit BonGrippeMemory(BonGrippeMemoryOptions options = {});

    BonGrippeMemory(const BonGrippeMemory&) = delete;
    BonGrippeMemory& operator=(const BonGrippeMemory&) = delete;

    // A scanned product's label: a flu vaccine replaces what is held, in its normalised form, with the current
    // time; any other product changes nothing.
    void note_vaccin_grippe(std::string_view nom);

    // Another patient: forgets the vaccine.
    void reset_vaccin_grippe();

    // The label while at most VACCIN_GRIPPE_TTL_S has passed since it was noted (the limit included), otherwise
    // the empty text. A wall clock stepped back counts as time passed, as one stepped forward does.
    std::string vaccin_grippe_courant() const;

private:
    const std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex vaccin_grippe_lock_;
    std::string libelle_{};
    double ts_ = 0.0;
};

// The name and first name as the pharmacy software stores them, from its one-field label "NOM PRENOM" and the
// name and first name as read.
using CanonicalIdentityFn = std::function<vouchers::NomPrenom(const std::string& label, const std::string& nom,
                                                              const std::string& prenom)>;

// Hands one identity read at the counter to the held identity: the name and first name as read, the birth date
// (any form the identity module reads) in its display form JJ/MM/AAAA when given and not empty, and, when a
// non-empty `label` is given, the canonical pair that `canonique` splits from it (none without `canonique`).
void bon_grippe_identite_lue(vouchers::IdentiteTenue& identite, const CanonicalIdentityFn& canonique,
                             const std::string& nom, const std::string& prenom,
                             const std::optional<std::string>& dob = std::nullopt,
                             const std::optional<std::string>& label = std::nullopt);

// The insurance lookup of the eligibility server (InsuranceLookup::bon_grippe_assurance in insurance_lookup.h).
using InsuranceProviderFn = std::function<nlohmann::json(const std::string& nom, const std::string& prenom,
                                                         const std::string& naissance)>;

// The voucher panels' insurance answer: the provider's answer, or {"status": "offline"} when there is no
// provider or it fails (one "[BON-GRIPPE]" DEBUG line without its reason, which might quote the server).
// Never throws.
nlohmann::json bon_grippe_assurance(const InsuranceProviderFn& provider, const std::string& nom,
                                    const std::string& prenom, const std::string& naissance);

} // namespace velmora::counter
