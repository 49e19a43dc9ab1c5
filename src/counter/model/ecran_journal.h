#pragma once

// The thin layer between the counter's own flows and the screen tracker: it hands the tracker what the
// workstation learns (scan-log boxes, baskets sent, the delivery control, OCR readings of the patient panel),
// turns the tracker's events into the identity of the Posologie tab and two counts at a sale start, decides
// when the screen may name the patient, and writes the tracker's journal to the application log.
// Every operation is a side channel: it swallows its own failures and never changes the sale.

#include "rarazuvuv/suivi_ecran.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::counter {

// One box held by the prescription-scan controller for its open sale.
struct HeldBox {
    std::optional<std::string> cip{};
    std::string nom{};
    // Scan time on the tracker's monotonic clock; nothing when unknown.
    std::optional<double> ts{};
};

// What the journal reads of the prescription-scan controller. Both members must be set.
struct TrevalixView {
    // The applied flag "trevalix_enabled".
    std::function<bool()> enabled{};
    // The boxes held for the open sale, in scan order (may throw: the caller's guard handles it).
    std::function<std::vector<HeldBox>()> codes{};
};

struct EcranJournalOptions {
    // False when the screen-reading module is not available: every operation then does nothing.
    bool module_present = true;
    // The tracker's clock (monotonic seconds); empty: the tracker's default.
    std::function<double()> clock{};
    // The anonymous telemetry counter.
    std::function<void(const std::string& nom, std::int64_t n)> mesure{};
    // Contact points of the prescription-scan feature: an identity for the Posologie tab, a departure.
    std::function<void(const std::string& nom, const std::string& prenom,
                       const std::optional<std::chrono::year_month_day>& dob, const std::string& source)>
        identite_poso{};
    std::function<void(const std::string& motif, const std::string& source)> identite_poso_reset{};
    // The prescription-scan controller, or nothing when the feature is absent.
    std::function<std::optional<TrevalixView>()> trevalix{};
};

class EcranJournal {
public:
    explicit EcranJournal(EcranJournalOptions options = {});
    EcranJournal(const EcranJournal&) = delete;
    EcranJournal& operator=(const EcranJournal&) = delete;

    // The tracker this journal feeds, or nothing when the module is absent. The tracker is shared and may
    // outlive the journal: its events reach the journal through a weak reference, and nothing once the journal
    // is gone.
    std::shared_ptr<rarazuvuv::SuiviEcran> ecran() const;

    // The server switch `lecture_ecran_enabled` (true at start).
    void set_actif(bool actif);
    bool actif() const;

    // True when the screen may name the patient at the counter.
    bool _ecran_identite_fiable() const;
    void _ecran_poso_identite(const rarazuvuv::PatientPresent* info) const;
    void _ecran_evenement(const std::string& nom, const rarazuvuv::ScreenEventInfo* info) const;

    void _ecran_zevevidaz(std::string_view cip) const;
    void _ecran_envoi(const std::vector<std::string>& batch, bool avec_patient) const;
    void _ecran_controle(bool patient_present) const;
    void _ecran_patient_ocr(std::string_view nom, std::string_view prenom, const rarazuvuv::AgeValue& age,
                            const rarazuvuv::DateValue& dob, std::optional<std::string_view> etat) const;

    // Writes one line of the tracker's journal as "[ECRAN] ...".
    static void journal(const std::string& ligne);

private:
    // What the tracker's events need: owned by the journal alone, reached by the tracker through a weak_ptr.
    struct State;
    std::shared_ptr<State> state_;
};

// The calendar date of a screen birth date: nothing for a year under 1000 (two digits read) or an impossible
// date.
std::optional<std::chrono::year_month_day> date_poso(const std::optional<rarazuvuv::BirthDate>& naissance);

// Whether a sale starting at `debut` takes along boxes of an earlier sale: a box stamped strictly before
// debut - 3.0 s.
bool boxes_from_earlier_sale(const std::vector<HeldBox>& boxes, double debut);

} // namespace velmora::counter
