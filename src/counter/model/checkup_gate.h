#pragma once

// The prevention check-up ("bilan de prévention") for the person now at the counter:
// - `CheckupSettings`: the served age bands and follow-up settings, each replaced whole by the settings
//   application and read from any thread;
// - `CheckupGate`: the per-person memory (the age last noted, where it came from and when, and whether the
//   eligibility server says the check-up was already billed), the age gate over it, the check-up item
//   synthesised at the counter and the rule that decides the follow-up question on the check-up results;
// - the pure helpers: the age to retain from a reply, the date shown in the follow-up question, the reading of
//   the served age bands.
//
// Everything lives in memory: nothing here is written to disk, sent or logged. The gate's lock guards the three
// per-person values only and is held just long enough to copy or replace them.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::counter {

// Statistics key of the check-up.
inline constexpr const char* BILAN_PREVENTION_STAT_CATEGORY = "bilan_prevention";
inline constexpr const char* BILAN_PREVENTION_STAT_LABEL = "Bilan de prévention";
// Sentence of the check-up card.
inline constexpr const char* BILAN_PREVENTION_RATIONALE =
    "Patient dans une tranche d'âge éligible — proposez le bilan de prévention.";
// Key under which a yes to the follow-up question is kept by the health-data service.
inline constexpr const char* BILAN_FOLLOWUP_REFUSAL_KEY = "bilan_results_followup";
// Statistics key of the follow-up question.
inline constexpr const char* BILAN_FOLLOWUP_STAT_CATEGORY = "bilan_prevention_results";
inline constexpr const char* BILAN_FOLLOWUP_STAT_LABEL = "Résultats du bilan récupérés ?";

// How long a noted age stays usable by the gate (monotonic seconds); an age noted exactly this long ago passes.
inline constexpr double PATIENT_AGE_TTL_S = 600.0;

inline constexpr bool BILAN_FOLLOWUP_ENABLED_DEFAULT = false;
inline constexpr long long BILAN_FOLLOWUP_DAYS_DEFAULT = 120;
inline constexpr long long BILAN_FOLLOWUP_BLOCK_DAYS_DEFAULT = 180;

// One age band, both bounds inclusive (years).
struct AgeRange {
    long long low = 0;
    long long high = 0;

    bool operator==(const AgeRange&) const = default;
};
using AgeRanges = std::vector<AgeRange>;

// 18-25, 45-50, 60-65 and 70-75.
AgeRanges default_age_ranges();

// What the settings application makes of a served `bilan_prevention_age_ranges`.
struct AgeRangesReading {
    // The bands to put in force: the pairs in the served order, both bounds converted to integers, those whose
    // low bound is above the high bound dropped. Nothing when the value is absent or false, or when no pair
    // is left: the bands in force stay, without a log.
    std::optional<AgeRanges> ranges{};
    // Set when the value is malformed (an element that is not a pair, a bound that is not an integer): the
    // bands in force stay and the application logs this reason.
    std::optional<std::string> error{};
};
AgeRangesReading read_age_ranges_setting(const nlohmann::json& value);

// The bands as the settings log line shows them: "[(18, 25), (45, 50)]".
std::string age_ranges_text(const AgeRanges& ranges);

// The running check-up settings. Each value is replaced whole and read as a copy from any thread.
class CheckupSettings {
public:
    AgeRanges age_ranges() const;
    // An empty list is refused (the bands in force stay): the gate always has at least one band.
    void set_age_ranges(AgeRanges ranges);

    bool followup_enabled() const;
    void set_followup_enabled(bool enabled);
    // The follow-up window in days (the application clamps it to 1-400).
    long long followup_days() const;
    void set_followup_days(long long days);
    // Days during which a stored yes keeps the question from being asked again (clamped to 1-730).
    long long followup_block_days() const;
    void set_followup_block_days(long long days);

private:
    mutable std::mutex mutex_;
    AgeRanges age_ranges_ = default_age_ranges();
    bool followup_enabled_ = BILAN_FOLLOWUP_ENABLED_DEFAULT;
    long long followup_days_ = BILAN_FOLLOWUP_DAYS_DEFAULT;
    long long followup_block_days_ = BILAN_FOLLOWUP_BLOCK_DAYS_DEFAULT;
};

enum class AgeSource { Ocr, Server };

// "ocr" or "server".
std::string_view age_source_text(AgeSource source);

struct PatientAgeEntry {
    long long age = 0;
    // Monotonic seconds when noted.
    double noted_at = 0.0;
    AgeSource source = AgeSource::Ocr;

    bool operator==(const PatientAgeEntry&) const = default;
};

// A copy of the per-person memory.
struct CheckupMemory {
    std::optional<PatientAgeEntry> last_patient_age{};
    bool already_billed = false;
    // Days since the last billed check-up, as the server gave it; nothing when unusable.
    std::optional<long long> days_since_billed{};

    bool operator==(const CheckupMemory&) const = default;
};

// Arguments of `bilan_followup_due`; nothing takes the remembered value or the running setting.
struct FollowupQuery {
    std::optional<long long> days_since{};
    std::optional<bool> enabled{};
    std::optional<long long> window_days{};
};

// The age to retain for the check-up: the reply's `patient_age` when it is a JSON integer, else the age read
// on screen. Another household member's age is never used. A reply that is not an object counts as empty.
std::optional<long long> patient_age_for_bilan(std::optional<long long> age_ocr,
                                               const nlohmann::json& eligibility_result);

// The date of the last check-up as "DD/MM/YYYY", from a value that begins (once trimmed) with "YYYY-MM-DD";
// anything may follow. An empty text for any other value. The digits are not checked as a calendar date.
std::string format_billed_date(const nlohmann::json& raw);

// The check-up item for that age: exactly `category`, `label`, `rationale`, `age` and `is_self`.
nlohmann::json bilan_prevention_item(long long age);

// The per-person check-up memory, owned by the program and handed by reference. The monitoring thread writes
// it; the monitoring and ticket threads read it through the gate.
class CheckupGate {
public:
    // `clock` gives the monotonic time of the age entries; `settings` the bands and follow-up settings. Both
    // must outlive the gate.
    CheckupGate(const core::Clock& clock, const CheckupSettings& settings);

    CheckupGate(const CheckupGate&) = delete;
    CheckupGate& operator=(const CheckupGate&) = delete;

    // Records the age of the person at the counter. Nothing is ignored (a failed reading never erases an age);
    // a server age is never replaced by an OCR age of the same person, nor refreshed by one.
    void note_patient_age(std::optional<long long> age, AgeSource source = AgeSource::Ocr);

    // Forgets the age, the billed flag and the days. The other per-person memories are reset by the caller
    // right after (see the counter wiring).
    void reset_patient_age();

    // The server's already-billed flag and days since the last check-up (kept only when a JSON integer >= 0).
    void note_bilan_already_billed(bool billed, const nlohmann::json& days_since = nullptr);

    // The person's age when it is fresh (noted at most PATIENT_AGE_TTL_S ago) and inside a band; nothing when
    // the check-up was already billed, unless `ignore_billed` (the "suppressed_billed" statistic asks whether
    // the person would have been a candidate at all).
    std::optional<long long> bilan_prevention_eligible_age(bool ignore_billed = false) const;

    // The check-up item to append to the person's eligibilities: nothing when `bilan_url` (the check-up link
    // for the panels, empty when the QR is off or there is no valid link today) is empty or the gate is closed.
    std::optional<nlohmann::json> bilan_prevention_eligibility(std::string_view bilan_url) const;

    // The ticket's age fallback: the gate's age, asked only when the ticket has no check-up line, the counter
    // holds no eligibility for the person and `already_proposed_in_visit` answers false.
    std::optional<long long> bilan_age_fallback(bool has_bilan_line, bool holds_eligibilities,
                                                const std::function<bool()>& already_proposed_in_visit) const;

    // Whether to ask the follow-up question: enabled, a known number of days >= 0, and days <= the window.
    bool bilan_followup_due(const FollowupQuery& query = {}) const;

    CheckupMemory memory() const;

private:
    const core::Clock& clock_;
    const CheckupSettings& settings_;

    mutable std::mutex mutex_;  // `_last_patient_age_lock`
    CheckupMemory memory_{};
};

} // namespace velmora::counter
