#pragma once

// One substitution notice shown at the counter, as the journal keeps it and the main server receives it: a JSON
// object of fixed keys built from the trigger the GUI showed. Building one is a pure function of the trigger,
// the way it was shown, the local time and the operator code, so the caller reads the clock and the operator.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::counter {

// The ways a notice is shown, as journalled.
inline constexpr const char* SUBSTITUTION_RENDER_VIOLET = "violet";
inline constexpr const char* SUBSTITUTION_RENDER_AMBER = "amber";
inline constexpr const char* SUBSTITUTION_RENDER_CASCADE = "cascade";

// Most candidates copied from a trigger into an event.
inline constexpr std::size_t MAX_CANDIDATES = 4;
// Candidate fields copied into an event, in this order.
inline constexpr std::array<const char*, 5> CAND_FIELDS = {"brand", "laboratoire", "cip13", "preferred", "in_stock"};
// Characters of the scanned code kept in `cip`.
inline constexpr std::size_t EVENT_CIP_LENGTH = 13;

// A trigger that cannot become an event (not an object, a candidate list of the wrong kind).
class SubstitutionEventError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fresh random event id: 32 lower-case hexadecimal digits, no hyphens.
std::string fresh_substitution_event_uid();

// The event id of a trigger: its `_event_uid` read as text and trimmed, or a fresh id when it has none or a
// blank one (every display then counts).
std::string substitution_event_uid(const nlohmann::json& trigger);

// The candidates journalled: the first MAX_CANDIDATES elements of `candidates` (a value that is unset or a
// text gives none), the elements that are not objects skipped without being replaced; each reduced to the
// CAND_FIELDS it holds with a non-null value, unchanged. Throws SubstitutionEventError for any other value that
// is not a list.
nlohmann::ordered_json journalled_candidates(const nlohmann::json& candidates);

// The event of a notice shown, keys in this order: uid, ts, render, category, category_label, trigger_type,
// cip (the first 13 characters of `_scanned_cip`), brand (`scanned_brand`), molecule, info_text, candidates,
// operator_code (null when none). An unset text field gives "". `ts` is the local time of recording as
// "YYYY-MM-DDTHH:MM:SS". Throws SubstitutionEventError when the trigger is not an object or its candidates
// cannot be read.
nlohmann::ordered_json make_substitution_event(const nlohmann::json& trigger, std::string_view render,
                                               const std::string& ts, std::optional<long long> operator_code);

// The text under which an event's uid is looked up: a text uid as it is, any other value in its JSON form.
std::string substitution_event_uid_key(const nlohmann::ordered_json& event);

} // namespace velmora::counter
