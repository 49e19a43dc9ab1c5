#pragma once

// The insurance data of a patient as the pharmacy software records them (social-security number, insurance
// organisation, rank, birth date), asked of the pharmacy eligibility server in use with GET /patient/assurance.
// The flu-vaccination voucher and the interview forms receive `bon_grippe_assurance` as their assurance
// provider and fill their empty fields from it.
//
// Every failure is an answer ("no_identity", "offline", "outdated"); nothing is stored; log lines ("[BON-GRIPPE]")
// carry only a status code, a status word, two booleans or a type name, never the identity, the NIR or the
// organisation. Unlike the patient query, the lookup never forgets the server in use.

#include <string>

#include <nlohmann/json.hpp>

#include "infra/tls_client.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"

namespace velmora::counter {

inline constexpr const char* ASSURANCE_PATH = "/patient/assurance";

inline constexpr const char* INSURANCE_NO_IDENTITY = "no_identity";
inline constexpr const char* INSURANCE_OFFLINE = "offline";
inline constexpr const char* INSURANCE_OUTDATED = "outdated";

// The server record, the channel and the time-out must outlive the lookup. Safe to call from several threads
// at once (the voucher's and the interview controller's background threads).
class InsuranceLookup {
public:
    InsuranceLookup(const EligibilityServer& server, infra::TlsClient& channel,
                    const EligibilityReadTimeout& read_timeout, std::string token);

    // The server's JSON object unchanged ("ok", "not_found", "ambiguous" with nir, organisme, rang, naissance),
    // or {"status": "no_identity"} for an empty name or first name (nothing sent), {"status": "offline"} when no
    // server is known, neither channel reached it, it answered an HTTP error other than 404 or its answer is
    // not a JSON object, {"status": "outdated"} for a 404 (a server without the route). `naissance` is sent as
    // `dob` unchanged when not empty. Never throws.
    nlohmann::json bon_grippe_assurance(const std::string& nom, const std::string& prenom,
                                        const std::string& naissance) const;

private:
    const EligibilityServer& server_;
    infra::TlsClient& channel_;
    const EligibilityReadTimeout& read_timeout_;
    const std::string token_;
};

} // namespace velmora::counter
