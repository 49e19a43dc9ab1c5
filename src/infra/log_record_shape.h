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

#include "core/log_record.h"
#include "infra/log_guard.h"

namespace velmora::infra {

// The cut itself is core's (core/log_record.h), which the updater's log applies too.
using core::CONTINUATION_MARK;
using core::RECORD_MAX_BYTES;
using core::shaped_record;

// Rewrites each record as `shaped_record`; never drops one.
class RecordShapeFilter final : public LogFilter {
public:
    bool filter(std::string& message) override;
};

} // namespace velmora::infra
