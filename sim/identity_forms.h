#pragma once
// The forms a patient's identity takes in a text, matched on the text folded (see `folded`):
// - her name and her first name in any case, accents folded ("LEFÈVRE", "Lefèvre", "lefevre"), whole with the
//   blanks, hyphens, apostrophes, dots and underscores between their parts written any way or squashed
//   ("LE GALL-MORVAN", "le_gall_morvan", "LEGALLMORVAN"), and each part of a compound name of three letters or more
//   as a word of its own ("Morvan");
// - her birth date as digits with any separators (blanks, no-break spaces, dots, dashes, slashes, underscores, up to
//   three of them, or none), day first or year first, a four- or a two-digit year, the day and the month with their
//   leading zero or without (not when packed), and with the French name of the month, full or abbreviated, with or
//   without its dot ("3 sept. 1961", "03SEP61", "1er mars 1961");
// - her NIR (from her insurance data), its thirteen characters with any separators between any two of them, the key
//   after them or not.
// - her birth date also month first ("09/23/1961"), in Qt's default text form ("Sat Sep 23 1961", "Sat Sep 23
//   00:00:00 1961", "September 23, 1961"), as seconds, milliseconds, microseconds or nanoseconds since the epoch
//   falling on that day in some time zone (a whole number apart from other digits, "-" before it read as its sign),
//   and as her day's number since the epoch as std::chrono writes a count of days ("-4350d");
// - the fingerprints the counter makes of her for the health-data server (identity/patient_ref: SHA-256 of her
//   name and birth date, reversed by anyone with a list of names and dates), the main one and its aliases.
// Digit forms stand apart from other digits (a packed date also from hexadecimal letters), so a hash or a longer
// number holding the same digits is not her birth date.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QRegularExpression>

#include "sim/scenario.h"

namespace velmora::sim {

enum class IdentityPart { name, first_name, birth_date, nir, fingerprint };

// "name", "first name", "birth date", "NIR", "fingerprint".
std::string_view part_label(IdentityPart part);

// `bytes` lower-cased with the accented Latin letters folded to their base letter and the combining accents of a
// decomposed (NFD) letter dropped, read as UTF-8 (a byte that is no part of a UTF-8 character read as
// Windows-1252); the no-break spaces (U+00A0, U+202F, U+2007) read as blanks; other bytes kept.
std::string folded(std::string_view bytes);

struct IdentityFound {
    IdentityPart part;
    // What matched, as the folded text has it.
    std::string text;
};

class IdentityForms {
public:
    // The fingerprints are those made with `pharmacy_number` (the station's).
    explicit IdentityForms(const SimPatient& patient, const std::string& pharmacy_number = {});

    // Each part of the identity found in a folded text (the first match of each), in the order of IdentityPart.
    std::vector<IdentityFound> find(std::string_view folded_text) const;

private:
    std::vector<std::pair<IdentityPart, std::optional<QRegularExpression>>> patterns_ {};
    // The first second of her birth day in UTC, for the times since the epoch.
    std::optional<long long> birth_day_utc_ {};
};

} // namespace velmora::sim
