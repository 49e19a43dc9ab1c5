#pragma once

// The second half of a monitoring step: the eligibility query for the identity read, the filters of its reply
// (station module switch, MoovCare QR split, check-up age and already-billed rule, test-strip ceiling, the
// check-up item made at the counter, patient refusals and accompaniment cycles of the health-data service,
// interviews already recorded in RarAzuvuv), the patient state and the recall it stores, the check-up follow-up
// question and the eligibility bubble.
//
// "ambiguous" and "not_found" store an empty "idle" state; "ambiguous" while the birth date was unreadable is
// asked again once it is read; any other status than "ok" stores nothing. The follow-up question is emitted
// before the bubble, and the bubble's visit key is queued before the bubble is emitted.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "counter/eligibility/eligibility_client.h"
#include "counter/monitor/monitor_memory.h"
#include "counter/monitor/monitor_services.h"

namespace velmora::counter {

// The telemetry counter of a reply's status: "dossier_trouve" for "ok", "dossier_introuvable" for "not_found",
// "dossier_ambigu" for "ambiguous", "dossier_sans_reponse" for anything else.
std::string status_counter(const std::optional<std::string>& status);

// The refusal keys to check, in order: those of the eligibilities, of the QR-only cards, of the basket card,
// of the pending opioid interviews, then the follow-up key when it is due.
std::vector<std::string> refusal_check_keys(const std::vector<std::string>& eligibility_keys,
                                            const std::vector<std::string>& qr_card_keys,
                                            const std::optional<std::string>& basket_card_key,
                                            const std::vector<std::string>& pending_opioid_keys, bool followup_due);

// The keys of `check_keys` found in `blocked`, in their order.
std::vector<std::string> dropped_keys(const std::vector<std::string>& check_keys, const std::set<std::string>& blocked);

// The birth date of the accompaniment fingerprint: the reply's non-empty `patient_birth`, else the date read
// (ISO), else nothing.
std::optional<std::string> accompaniment_birth(const std::optional<std::string>& patient_birth,
                                               const std::optional<std::string>& dob_iso);

// The eligibility client's query for an identity (the program's `call_eligibilities_by_name` hook).
PatientQuery patient_query_of(const MonitorIdentity& identity);

// The query, its filters, the stored result, the follow-up question and the bubble, for an identity read whole
// (name and first name not empty). `now` is the step's wall time; `stop` the monitor's stop event, handed to the
// query: a query cut short by it ends the step's work there, counted nowhere.
void query_and_show(const MonitorServices& services, MonitorModel& model, MonitorMemory& memory,
                    const MonitorIdentity& identity, double now, const core::Event& stop);

} // namespace velmora::counter
