#pragma once

// The counter follow-up: the state of every newly read patient is looked up in the background and a card is
// shown when a bag is ready or a renewal is due; a scanned bag label is recorded as handed over in the
// background and its outcome shown. Patients travel as fingerprints only; nothing here logs one or a code.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDate>

#include "core/threads.h"
#include "renewal/carte_comptoir.h"
#include "renewal/comptoir.h"

namespace velmora::renewal {

// Shows a card: the patient's fingerprint ("" for the cards of a scanned label) and the card. Called on a worker
// thread.
using MontrerCarte = std::function<void(const std::string& ref, const CounterCard& carte)>;
// Called with the code when the service knows no bag under it.
using RepliCode = std::function<void(const std::string& code)>;

struct SuiviOptions {
    std::shared_ptr<const Comptoir> comptoir;
    MontrerCarte montrer;
    // Today's local date, read on the worker thread when an answer arrives.
    std::function<QDate()> aujourd_hui;
    // Starts the worker threads; core::start_detached when empty.
    core::DetachedStarter starter{};
};

class SuiviComptoir {
public:
    explicit SuiviComptoir(SuiviOptions options);

    // Looks the patient up once per new fingerprint (consecutive reads of the same patient are merged), while
    // the service is open. Returns at once. Called from the monitoring loop's thread only.
    void ref_lue(const std::optional<std::string>& ref);
    // The same from an identity; computes nothing while the service is closed.
    void patient_lu(const std::string& nom, const std::string& prenom, const std::string& naissance);
    // Forgets the last patient, so that the next read of the same patient is looked up again.
    void oublier();
    // True when the code is a bag label and its hand-over was started (the service being open).
    bool code_scanne(const std::string& code, RepliCode repli = {});

private:
    const SuiviOptions options_;
    std::optional<std::string> dernier_;
};

// Where the program keeps its one follow-up once made, for the threads that reach it (the monitoring loop, the
// scanner listener): empty until then. Thread-safe.
class SuiviPartage {
public:
    void poser(std::shared_ptr<SuiviComptoir> suivi) { suivi_.store(std::move(suivi)); }
    std::shared_ptr<SuiviComptoir> courant() const { return suivi_.load(); }

private:
    std::atomic<std::shared_ptr<SuiviComptoir>> suivi_;
};

} // namespace velmora::renewal
