#pragma once

// What every log handler of both programs writes of a message: the patient identity redacted, then one record of
// bounded size. The counter program's handlers apply it through the log guard's filters (infra/log_guard.h,
// infra/log_record_shape.h); a handler outside the guard (the updater's log, a trace written to the standard
// error before or outside the log) calls `guarded_record` itself.
//
// - `redact` replaces by "[PII]" the value of every key=value or key: value pair whose key is an identity key
//   (nom, prenom, prénom, dob, nir, ...), in any letter case; the key stays visible. Other text passes unchanged,
//   and so does a value that is one of the words the program writes for a flag or a missing value (True, False,
//   None: "nir=True" says that a number was found, not which).
//   When the pattern engine gives up on a text (a value tens of thousands of characters long exhausts its
//   backtracking stack), nothing of the text is kept: the whole line becomes `UNREADABLE_LINE`.
// - `shaped_record` writes a message as core::capped_record does: a line feed (or a CR LF pair) becomes a line
//   break followed by `CONTINUATION_MARK`, so a trace stays readable and no line a record holds can pass for the
//   start of another one; every other control, bidirectional or line-breaking character and every byte that does
//   not begin a well-formed UTF-8 character is escaped; a record longer than `RECORD_MAX_BYTES` keeps its start,
//   then "… (N octets)".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace velmora::core {

inline constexpr std::string_view REDACTION = "[PII]";
// Written in place of a line the redaction could not decide on.
inline constexpr std::string_view UNREADABLE_LINE
    = "[T06] [PII] ligne retirée : le filtre anti-PII n'a pas pu l'analyser";

// The most bytes a record's message carries: a crash trace stays whole.
inline constexpr std::size_t RECORD_MAX_BYTES = 16384;
// What starts every further line of a record, after its line break.
inline constexpr std::string_view CONTINUATION_MARK = "  | ";

// The message with the value of every identity pair (but True, False and None) replaced by "[PII]". The key, its
// quotes, the separator with its whitespace and the value's opening quote stay; whatever ended the value (closing
// quote, comma, bracket) stays after "[PII]". A text without an identity pair comes back byte for byte. Nothing when
// the pattern engine gave up before deciding (match or backtracking limit): the text may then hold an identity value
// anywhere.
std::optional<QString> try_redact(const QString& message);
std::optional<std::string> try_redact(std::string_view message);

// `try_redact`, with `UNREADABLE_LINE` for a text it could not decide on: never the text as it was.
std::string redact(std::string_view message);
inline std::string redact(const char* message)
{
    return redact(std::string_view(message));
}
QString redact(const QString& message);

// `message` as a guarded handler writes it (see above).
std::string shaped_record(std::string_view message, std::size_t max_bytes = RECORD_MAX_BYTES);

// `message` redacted, then shaped: what a guarded handler writes.
std::string guarded_record(std::string_view message);

} // namespace velmora::core
