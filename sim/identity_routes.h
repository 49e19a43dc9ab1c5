#pragma once
// What each request a server received may carry of the patient's identity, field by field, as ARCHITECTURE.md's
// "Where a patient's identity goes" lists it:
// - the eligibility server's eligibility query (GET /patient/eligibilities-by-name) and insurance lookup
//   (GET /patient/assurance): her name in the query's "nom", her first name in "prenom", her birth date in "dob";
// - the health-data server's interview record (/api/v1/accompagnements/record/): her name in "patient_name", her
//   first name in "patient_firstname", her NIR in "complements", her name, first name and birth date in "answers"
//   (the panel's answers as the pharmacist gave them, its identity fields among them); its interview journal
//   (/api/v1/accompagnements/log/): the same in "answers", her name and first name in "patient_name" and
//   "patient_firstname" only with a patient file open (a "patient_ref"); the renewal enrolment
//   (/api/v1/renouvellement/comptoir/inscrire/): her name in "nom", her first name in "prenom", her birth date in
//   "naissance"; the prescription upload (/api/v1/ordonnances/upload/): anything in the PDF of its "file" part, as
//   RarAzuvuv printed it, but not in the file's name.
// Every other field of these requests (the request line, each header, each other query value, member or part), and
// every field of every other request (the main server's, the other routes'), may carry none of it.
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "sim/identity_forms.h"

namespace velmora::sim {

inline constexpr const char* MAIN_SERVER = "main server";
inline constexpr const char* ELIGIBILITY_SERVER = "eligibility server";
inline constexpr const char* HEALTH_DATA_SERVER = "health-data server";

struct RequestField {
    // "<server> <method> <path>, <field>".
    std::string where {};
    std::string text {};
    std::vector<IdentityPart> allowed {};
};

// The fields of a request `server` received, each with what it may carry.
std::vector<RequestField> request_fields(const std::string& server, const fakes::RecordedRequest& request);

} // namespace velmora::sim
