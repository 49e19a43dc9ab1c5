#pragma once

// The context handed to the interview, test and voucher panels at every prefill: who the patient is, which
// pharmacy and operator fill the form, the molecule of each open interview and the vaccines just sold. Best
// effort: a missing value is an empty text, never a guess. Each source guards itself; nothing here locks.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::entretien {
class MemoireProduit;
}
namespace velmora::vouchers {
class MemoireVaccin;
}

namespace velmora::counter {

class CurrentOperatorHolder;
class BonGrippeMemory;
class LastEligibilities;
class PatientStateHolder;

// The memories the context reads; every one must outlive the provider.
struct InterviewContextSources {
    const PatientStateHolder& patient;
    const LastEligibilities& recall;
    const CurrentOperatorHolder& operateur;
    const BonGrippeMemory& vaccin_grippe;
    const vouchers::MemoireVaccin& vaccin_autre;
    const entretien::MemoireProduit& opioide_scanne;
    // The running ticket branding (the ticket_* settings), read without a lock.
    std::function<nlohmann::json()> ticket_branding;
    // The pharmacy number at the moment of the call.
    std::function<std::string()> num_pharma;
};

class InterviewContextProvider {
public:
    explicit InterviewContextProvider(InterviewContextSources sources);

    // The twelve keys "nom", "prenom", "age", "naissance", "patient_ref", "pharmacie", "adresse_pharmacie",
    // "telephone_pharmacie", "molecule_by_interview", "vaccin_grippe", "vaccin_autre", "operateur", in that
    // order; a new record at each call. A failing source propagates (the interview controller shields itself).
    nlohmann::ordered_json _entretien_context() const;

    // Interview key -> its molecules joined by " + ", from the patient's eligibilities (or the recall when the
    // patient state holds none); a step-II opioid scanned within its time-to-live names the "opioides" entry.
    nlohmann::ordered_json _accomp_molecules_by_interview() const;

private:
    InterviewContextSources sources_;
};

} // namespace velmora::counter
