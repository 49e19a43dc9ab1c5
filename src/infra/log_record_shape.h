#pragma once

// Keeps every record of a guarded log handler one record of bounded size, whatever text a caller put in it.
//
// Outside values are cut by their callers (core/text_cap), but a caller may forget: `RecordShapeFilter`, which
// every handler the log guard installs carries after its redaction, is the backstop. It writes the record's
// message as core::capped_record does:
// - a line feed (or a CR LF pair) becomes a line break followed by `CONTINUATION_MARK`, so a trace stays readable
//   and no line a record holds can pass for the start of another one (records start with their timestamp);
// - every other character that breaks a line or changes how the rest reads (CR, the other C0 controls, DEL, the
//   C1 controls, U+2028/U+2029, the bidirectional controls) and every byte that does not begin a well-formed
//   UTF-8 character is written as an escape;
// - a record longer than `RECORD_MAX_BYTES` keeps its start, cut between two characters or escapes, then
//   "… (N octets)" with N the message's size.

#include <cstddef>
#include <string>
#include <string_view>

#include "infra/log_guard.h"

namespace velmora::infra {

// The most bytes a record's message carries: a crash trace (ERROR_TRACE_MAX_CHARS) stays whole.
inline constexpr std::size_t RECORD_MAX_BYTES = 16384;
// What starts every further line of a record, after its line break.
inline constexpr std::string_view CONTINUATION_MARK = "  | ";

// `message` as a guarded handler writes it (see above).
std::string shaped_record(std::string_view message, std::size_t max_bytes = RECORD_MAX_BYTES);

// Rewrites each record as `shaped_record`; never drops one.
class RecordShapeFilter final : public LogFilter {
public:
    bool filter(std::string& message) override;
};

} // namespace velmora::infra
