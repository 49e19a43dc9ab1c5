#pragma once

// Who is in the patient panel of RarAzuvuv's billing window, and each visit ("passage") of a person: the one
// source of truth for "is somebody present right now" and "was the advice notification already given during
// this visit".
//
// A passage runs from the moment a person shows up in the panel to the moment the person leaves: another person
// is read, the panel is seen empty twice in a row at least 2.5 s apart, or nothing has been re-read for
// `filet_s` (the safety net for a workstation that no longer sees the panel). A masked panel ends nothing.
// Presence lapses after `presence_s` without a reading, so a sale that follows an undetected departure is never
// taken for the previous patient's.
//
// No identity leaves the tracker: no log line, nothing on disk; only the current passage and the last identity
// read are kept in memory. What leaves is anonymous event counts through the injected counter, always called
// after the tracker's mutex is released. Every operation is safe from any thread. Times are seconds of the
// monotonic time of the injected clock (the tracker only compares times it read itself).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/clock.h"
#include "identity/identity_compare.h"

namespace velmora::identity {

// Presence lapses when the current passage was last seen this long ago or more.
inline constexpr double PRESENCE_S = 60.0;
// The current passage is closed when it was last seen this long ago or more.
inline constexpr double FILET_S = 480.0;
// Consecutive empty readings needed to confirm a departure, and the least time between the first and the last.
inline constexpr int VIDE_CONFIRME = 2;
inline constexpr double VIDE_CONFIRME_S = 2.5;
// Passages remembered as notified.
inline constexpr std::size_t NOTIFIES_MAX = 8;

// A passage number: 1 for the first passage of the process, then growing.
using NumeroPassage = std::int64_t;
// Receives one event name per counted event.
using CompteurEvenements = std::function<void(const std::string& nom)>;

struct SuiviPatientOptions {
    // The system's clock when empty.
    std::shared_ptr<const core::Clock> clock{};
    double presence_s = PRESENCE_S;
    double filet_s = FILET_S;
    CompteurEvenements compteur{};
};

class SuiviPatient {
public:
    explicit SuiviPatient(SuiviPatientOptions options = {});

    SuiviPatient(const SuiviPatient&) = delete;
    SuiviPatient& operator=(const SuiviPatient&) = delete;

    // Sets or removes (empty) the counter.
    void brancher_compteur(CompteurEvenements compteur);

    // Each operation takes an optional `now` (seconds of the clock's monotonic time); without it the clock is
    // read once, under the mutex.

    // The panel shows this name and first name (raw OCR texts). True when a new passage was opened. A part
    // without any letter makes the reading an unreadable occupied panel (patient_illisible).
    bool patient_lu(const QString& nom, const QString& prenom, std::optional<double> now = std::nullopt);
    // The panel is occupied but the identity is unreadable. True when a new passage was opened.
    bool patient_illisible(std::optional<double> now = std::nullopt);
    // The panel is empty. True when this reading confirms a departure.
    bool encart_vide(std::optional<double> now = std::nullopt);
    // The panel is masked or unusable: neither presence nor departure.
    void encart_inconnu(std::optional<double> now = std::nullopt);
    // The panel image is identical to the previous capture: the last reading still holds. True when this
    // repetition confirms a departure.
    bool confirmer(std::optional<double> now = std::nullopt);

    // Whether a passage is present (last seen less than presence_s ago).
    bool present(std::optional<double> now = std::nullopt);
    // The number of the present passage, or nothing when nobody is present.
    std::optional<NumeroPassage> passage(std::optional<double> now = std::nullopt);

    // Records that the advice notification of the analysis `ordonnance_id` was given during this passage
    // (the 8 most recently inserted passages are remembered). Nothing for no passage.
    void noter_notification(std::optional<NumeroPassage> passage,
                            std::optional<std::string> ordonnance_id = std::nullopt);
    bool deja_notifie(std::optional<NumeroPassage> passage) const;
    // The analysis identifier recorded with this passage, or nothing.
    std::optional<std::string> ordonnance(std::optional<NumeroPassage> passage) const;

private:
    enum class Lecture { patient, vide, inconnu };

    struct Passage {
        NumeroPassage num = 0;
        // Nothing while the person has not been read (a passage opened by an unreadable panel).
        std::optional<Identite> identite{};
        // Last reading that counted as seeing this person.
        double vu = 0.0;
    };

    // The steps below run with the mutex held.
    double maintenant(std::optional<double> now) const;
    double age(const Passage& passage, double now) const;
    Passage* vivant(double now);
    bool lu(const Identite& identite, double now);
    void ouvrir(std::optional<Identite> identite, double now);
    bool vide(double now);
    void compter(const char* nom);

    // Hands the queued event names to the counter; takes the mutex itself, calls the counter outside it.
    void emettre();

    const std::shared_ptr<const core::Clock> clock_;
    const double presence_s_;
    const double filet_s_;

    // Guards only the counter reference, which brancher_compteur replaces as a whole.
    mutable std::mutex compteur_mutex_;
    std::shared_ptr<const CompteurEvenements> compteur_;

    mutable std::mutex mutex_;
    NumeroPassage numero_ = 0;
    std::optional<Passage> courant_;
    std::optional<Identite> precedent_;
    Lecture derniere_ = Lecture::inconnu;
    int vides_ = 0;
    double vide_depuis_ = 0.0;
    // Passage number -> analysis identifier, in order of first insertion.
    std::vector<std::pair<NumeroPassage, std::optional<std::string>>> notifies_;
    std::vector<std::string> a_compter_;
};

} // namespace velmora::identity
