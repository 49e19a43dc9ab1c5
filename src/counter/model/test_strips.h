#pragma once

// The test-strip ceiling. The pharmacy eligibility server alone knows the diabetic patient's treatment and the
// ceiling of reimbursed strip units; it serves a counter (`strips_counter`) with the strip boxes of the
// patient's regime and the units left (`headroom`). This module
// - arms that counter, silently, when the patient is read (the first `pending_strips` item with boxes);
// - tells, with one comparison, whether a box scanned into the basket makes the patient cross the ceiling;
// - keeps the server's finding that the ceiling is already exceeded (a "STRIPS_" eligibility) from being shown
//   again to the same person within its cool-down.
//
// A person is designated only by a 16-digit key made from the name and first name, kept in memory only; no
// name and no key ever reaches a log line.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::counter {

// Cool-down of the already-exceeded finding when its counter gives none (days).
inline constexpr double STRIPS_CONSTAT_COOLDOWN_DAYS = 30;
// Most persons remembered by the finding cool-down; the memory is emptied when it is full.
inline constexpr std::size_t STRIPS_CONSTAT_MAX_KEYS = 500;
// Category prefix of the already-exceeded findings.
inline constexpr std::string_view STRIPS_CATEGORY_PREFIX = "STRIPS_";

// The first 16 lowercase hexadecimal digits of SHA-256 over "NAME|FIRST NAME" (each trimmed and upper-cased,
// UTF-8). No salt: the same person gives the same key in every process.
std::string strips_identity_key(std::string_view nom, std::string_view prenom);

// Units per box of the scanned code in a counter's `boxes` map: the code as served, else, for a 13-digit code
// beginning with "340", its CIP7 (the 6th to 12th digits without their leading zeros). Nothing when the code
// is not found or its units are not a positive integer.
std::optional<long long> strips_units_for_code(const nlohmann::json& boxes, const nlohmann::json& code);

// What to tell when a scanned box crosses the ceiling.
struct StripsVerdict {
    // Units of the box times the quantity; the largest 64-bit number when the product goes past it (it then
    // goes past every headroom too).
    long long scanned_units = 0;
    // Quantity of boxes scanned.
    long long boxes = 0;
    // `consumed` + scanned_units, kept to the 64-bit range in the same way.
    long long total = 0;
    // The counter's `cap` as served, null when absent.
    nlohmann::json cap = nullptr;
    // The counter's `template` with "{scanned}", "{total}" and "{boxes}" replaced; "" without a template.
    std::string rationale{};

    bool operator==(const StripsVerdict&) const = default;
};
void to_json(nlohmann::json& out, const StripsVerdict& verdict);

// The verdict for `qty` boxes of `code` (a quantity that is not a number counts as 1): nothing when the counter
// is not an object, the code has no units, the quantity is 0 or less (a return), `headroom` is not an integer,
// or the boxes stay within the headroom.
std::optional<StripsVerdict> strips_scan_verdict(const nlohmann::json& counter, const nlohmann::json& code,
                                                 const nlohmann::json& qty = 1);

// The armed counter of the person read.
struct PendingStrips {
    // The item's `strips_counter`, as served.
    nlohmann::json counter = nlohmann::json::object();
    // The whole pending item.
    nlohmann::json item = nlohmann::json::object();
    // Monotonic seconds at arming.
    double ts = 0.0;
    // strips_identity_key of the person.
    std::string key{};
    // A verdict was already produced for it.
    bool fired = false;
};

// A verdict produced for a scan, with the pending item it belongs to.
struct StripsFiring {
    nlohmann::json item = nlohmann::json::object();
    StripsVerdict verdict{};
};

// The test-strip memories, owned by the program and handed by reference: the armed counter (written by the
// monitoring thread, fired by the basket session) and the finding cool-down.
class TestStrips {
public:
    // `clock`: monotonic time of arming, wall time of the finding cool-down. Must outlive the object.
    explicit TestStrips(const core::Clock& clock);

    TestStrips(const TestStrips&) = delete;
    TestStrips& operator=(const TestStrips&) = delete;

    // Arms the first item whose `strips_counter` is an object with non-empty `boxes`, replacing what was
    // armed; no such item disarms.
    void note_pending_strips(std::string_view nom, std::string_view prenom, const std::vector<nlohmann::json>& items);
    void reset_pending_strips();
    // A copy of the armed record.
    std::optional<PendingStrips> pending_strips() const;

    // For a box scanned into the basket: when a record is armed, not fired and armed at most `armed_max_age_s`
    // ago, and the box crosses the ceiling, marks the record fired and gives the verdict with the pending item.
    // One hold of the lock, so two boxes scanned in a row cannot both fire.
    std::optional<StripsFiring> fire_for_scan(const nlohmann::json& code, const nlohmann::json& qty,
                                              double armed_max_age_s);

    // The eligibilities without the "STRIPS_" findings already let through for this person within their
    // cool-down (the counter's `cooldown_days`, STRIPS_CONSTAT_COOLDOWN_DAYS when missing); other items are
    // never touched. A finding let through counts as shown from then on.
    std::vector<nlohmann::json> filtrer_constat_bandelettes(const std::vector<nlohmann::json>& eligibilities,
                                                            std::string_view nom, std::string_view prenom);

    // Whether the finding may be shown to `key` now (wall seconds; default the clock's), recording the showing
    // when it may. A cool-down that is 0 or less, or not a number, never holds anything back and records
    // nothing.
    bool strips_constat_a_afficher(const std::string& key, const nlohmann::json& cooldown_days,
                                   std::optional<double> now = std::nullopt);

private:
    const core::Clock& clock_;

    mutable std::mutex pending_mutex_;  // `_pending_strips_lock`
    std::optional<PendingStrips> pending_{};

    std::mutex seen_mutex_;
    std::map<std::string, double> constat_seen_{};
};

} // namespace velmora::counter
