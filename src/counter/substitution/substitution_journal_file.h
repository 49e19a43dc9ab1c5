#pragma once

// The text of the journal file `substitution_events.json`: one JSON object on one line, keys "pending" (the
// waiting events, oldest first), "dropped" and "last_flush", with ", " and ": " between items and non-ASCII
// characters written as they are. The file is plain UTF-8: one that begins with a byte-order mark is not a
// journal this program wrote, and reads as unreadable like any other damaged file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::counter {

inline constexpr const char* SUBSTITUTION_EVENTS_FILE = "substitution_events.json";

struct SubstitutionJournalContents {
    // Waiting events, oldest first, exactly as journalled.
    std::vector<nlohmann::ordered_json> pending{};
    // Events forgotten because the journal was full, since the last accepted batch.
    long long dropped = 0;
    // Wall-clock seconds of the last accepted batch, or of the last flush that found nothing to send.
    double last_flush = 0.0;
};

struct SubstitutionJournalReading {
    // Empty when `error` is set: a damaged file gives nothing of its content.
    SubstitutionJournalContents contents{};
    // Why the file could not be read (never a byte of its content).
    std::optional<std::string> error{};
};

// The journal held in the bytes of a file. An empty top level (null, false, 0, "", [], {}) is an empty journal.
// Of "pending" only the objects with a non-empty uid are kept, the newest `max_pending` of them in file order;
// an unset, text or object "pending" holds none. Unreadable, with everything left empty: a byte-order mark, a
// text that is not UTF-8 JSON, a non-empty top level that is not an object, a "pending" that is a number or
// true, a uid that is a list or an object, a "dropped" that is no integer, a "last_flush" that is no number.
SubstitutionJournalReading read_substitution_journal(std::string_view bytes, std::size_t max_pending);

// The file's text for that journal.
std::string substitution_journal_text(
    const std::vector<nlohmann::ordered_json>& pending, long long dropped, double last_flush);
std::string substitution_journal_text(const SubstitutionJournalContents& contents);

} // namespace velmora::counter
