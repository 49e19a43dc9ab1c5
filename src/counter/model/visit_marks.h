#pragma once

// The counter's anti-repeat memory for one visit of a patient: which eligibilities of each household member were
// already shown in the eligibility bubble ("notified") and which were already proposed (printed, refused or
// decided: "proposed"), so that later bubbles, windows and tickets of the same visit leave out what was
// proposed and the monitoring loop raises no bubble when everything it would show was already shown.
//
// - A visit key is an opaque digest of the patient's name and first name salted with 16 bytes drawn once per
//   run: the same patient gives the same key for the whole run and another key after a restart. Keys and salt
//   never leave memory: nothing here is logged, written or sent.
// - A mark counts for PASSAGE_S from its latest setting; expired marks are forgotten at the next mark.
// - The current visit is the patient last read in the patient panel; the window map gives the visit noted for
//   each analysis (the 20 latest); the bubble queue carries the visit key of each bubble from the worker thread
//   that raises it to the GUI thread that shows it (at most 8 waiting).
//
// One `VisitMarks` is owned by the program and handed by reference. Each operation takes one lock at a time and
// calls nothing out while holding it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QRandomGenerator>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "counter/model/eligibility_recall.h"
#include "counter/model/patient_state.h"

namespace velmora::counter {

// Lifetime of a mark from its latest setting (seconds, monotonic).
inline constexpr double PASSAGE_S = 480.0;
// Most analyses whose visit is remembered.
inline constexpr std::size_t WINDOW_PASSAGE_MAX = 20;
// Most bubbles waiting in the queue.
inline constexpr std::size_t BUBBLE_PASSAGE_FIFO_MAX = 8;
inline constexpr std::size_t PASSAGE_SALT_BYTES = 16;

inline constexpr const char* PASSAGE_KIND_NOTIFIED = "notified";
inline constexpr const char* PASSAGE_KIND_PROPOSED = "proposed";
// The category under which the prevention check-up is marked for a visit.
inline constexpr const char* BILAN_PASSAGE_CATEGORY = "bilan_prevention";

using VisitKey = std::string;
using PassageSalt = std::array<std::uint8_t, PASSAGE_SALT_BYTES>;
// The item keys of a list of eligibilities, in list order.
using BubbleFingerprint = std::vector<std::string>;

// 16 bytes from `source` (the system's secure source by default).
PassageSalt draw_passage_salt(QRandomGenerator& source = *QRandomGenerator::system());

// The visit key of a name and first name under `salt`: the first 16 lowercase hexadecimal digits of SHA-256
// over the salt followed by the UTF-8 text of the trimmed, upper-cased name, U+001F and the trimmed, upper-cased
// first name. Nothing when either is missing or empty after trimming. Accents and inner blanks stay.
std::optional<VisitKey> passage_key(const PassageSalt& salt, const std::optional<std::string>& nom,
                                    const std::optional<std::string>& prenom);

// "<category>|<member>": the member is `member_id` when not empty, else `member_label` when not empty, else
// empty. A missing item (null) or a missing field counts as empty.
std::string elig_item_key(const nlohmann::json& e);

// The item standing for the prevention check-up: {"category": "bilan_prevention"}.
nlohmann::json bilan_passage_item();

BubbleFingerprint bubble_fingerprint(const EligibilityItems& eligibilities);

class VisitMarks {
public:
    // `clock` gives the monotonic time and must outlive the marks.
    explicit VisitMarks(const core::Clock& clock, const PassageSalt& salt = draw_passage_salt());
    VisitMarks(const VisitMarks&) = delete;
    VisitMarks& operator=(const VisitMarks&) = delete;

    // The visit key of a patient under this run's salt.
    std::optional<VisitKey> passage_key(const std::optional<std::string>& nom,
                                        const std::optional<std::string>& prenom) const;

    // Forgets expired marks, then sets mark `kind` at `now` (the clock when not given) on every item of the
    // list under the visit; marking again restarts the mark. Nothing when the key or the list is empty.
    void passage_mark(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities,
                      std::string_view kind, std::optional<double> now = std::nullopt);

    // Removes mark `kind` from every item of the list under the visit. Nothing when the key or the list is empty.
    void passage_unmark(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities,
                        std::string_view kind);

    // The item's kinds younger than PASSAGE_S; empty without a key.
    std::set<std::string> passage_kinds(const std::optional<VisitKey>& cle, const nlohmann::json& e,
                                        std::optional<double> now = std::nullopt) const;

    // The items without a live "proposed" mark, in order; every item without a key.
    EligibilityItems passage_not_proposed(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities,
                                          std::optional<double> now = std::nullopt) const;

    // The items without any live mark, in order; every item without a key.
    EligibilityItems passage_never_shown(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities,
                                         std::optional<double> now = std::nullopt) const;

    // Makes `cle` the current visit; an empty key keeps the previous one.
    void set_current_passage(const std::optional<VisitKey>& cle);
    std::optional<VisitKey> current_passage() const;

    // Whether the check-up carries a live "proposed" mark in the current visit; false without a current visit.
    bool bilan_qr_deja_propose() const;

    // Remembers `cle` for the analysis `ordonnance_id` (its text; null, false, 0 or "" give the empty text).
    // The 20 identifiers inserted last are kept; replacing the key of an identifier keeps its place. Nothing
    // when the key is empty.
    void note_window_passage(const nlohmann::json& ordonnance_id, const std::optional<VisitKey>& cle);
    std::optional<VisitKey> window_passage_key(const nlohmann::json& ordonnance_id) const;

    // Queues (key, fingerprint of the items); a full queue drops its oldest entry.
    void push_bubble_passage(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities);

    // Consumes the oldest entry: its key when its fingerprint equals that of the items the bubble shows, else
    // nothing (nothing as well on an empty queue).
    std::optional<VisitKey> pop_bubble_passage(const EligibilityItems& eligibilities);

private:
    using KindTimes = std::map<std::string, double, std::less<>>;
    using ItemMarks = std::map<std::string, KindTimes, std::less<>>;

    double now_or_clock(std::optional<double> now) const;
    // Keeps only the marks younger than PASSAGE_S; the caller holds passage_lock_.
    void passage_purge(double now);

    const core::Clock& clock_;
    const PassageSalt passage_salt_;

    mutable std::mutex passage_lock_;
    std::map<VisitKey, ItemMarks, std::less<>> passage_;
    // Analysis identifier text and visit key, oldest insertion first.
    std::vector<std::pair<std::string, VisitKey>> window_passage_;

    mutable std::mutex current_passage_mutex_;
    std::optional<VisitKey> current_passage_;

    mutable std::mutex bubble_mutex_;
    std::deque<std::pair<std::optional<VisitKey>, BubbleFingerprint>> bubble_passage_fifo_;
};

// The visit key of the patient whose eligibilities the basket would take (the same choice as
// eligibilities_for_basket): the patient record when it holds eligibilities, else the identity of the fresh
// recall entry, else nothing. The locks are taken one after the other.
std::optional<VisitKey> basket_passage_key(const VisitMarks& marks, const PatientStateHolder& patient_state,
                                           const LastEligibilities& recall);

} // namespace velmora::counter
