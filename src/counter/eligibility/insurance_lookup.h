#pragma once

// The insurance data of a patient as the pharmacy software records them (social-security number, insurance
// organisation, rank, birth date), asked of the pharmacy eligibility server in use with GET /patient/assurance.
// Each form that fills its empty fields from it asks with its own tag, so that each log line names who asked:
// "[BON-GRIPPE]" the flu-vaccination voucher (`bon_grippe_assurance`), "[BON-VACCIN]" the other-vaccines
// voucher, "[ENTRETIEN]" an interview or step panel.
//
// Every failure is an answer ("no_identity", "offline", "outdated"); nothing is stored; log lines carry only a
// status code, a status word, two booleans or a type name, never the identity, the NIR or the organisation.
// Unlike the patient query, the lookup never forgets the server in use.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "infra/tls_client.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"

namespace velmora::counter {

inline constexpr const char* ASSURANCE_PATH = "/patient/assurance";

inline constexpr const char* INSURANCE_NO_IDENTITY = "no_identity";
inline constexpr const char* INSURANCE_OFFLINE = "offline";
inline constexpr const char* INSURANCE_OUTDATED = "outdated";

// The tag that starts each log line of a lookup: who asked.
inline constexpr std::string_view INSURANCE_FOR_VOUCHER = "[BON-GRIPPE]";
inline constexpr std::string_view INSURANCE_FOR_VACCINE_VOUCHER = "[BON-VACCIN]";
inline constexpr std::string_view INSURANCE_FOR_INTERVIEW = "[ENTRETIEN]";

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
    // Its log lines are tagged `asker` ("<asker> assurance status=... nir=... organisme=...").
    nlohmann::json assurance(const std::string& nom, const std::string& prenom, const std::string& naissance,
                             std::string_view asker) const;
    // `assurance` for the flu voucher.
    nlohmann::json bon_grippe_assurance(const std::string& nom, const std::string& prenom,
                                        const std::string& naissance) const;

private:
    const EligibilityServer& server_;
    infra::TlsClient& channel_;
    const EligibilityReadTimeout& read_timeout_;
    const std::string token_;
};

} // namespace velmora::counter
