#pragma once

// The age of a patient from a birth date typed JJ/MM/AAAA, shared by the interview panels' context and the
// official forms that print an age.

#include <optional>
#include <string>
#include <string_view>

#include <QDate>

namespace velmora::ameli {

// Age in whole years of a birth date typed JJ/MM/AAAA (blanks around allowed) on `today` (the local date when
// not given), as decimal text; "" when the date is unreadable or does not exist, or the age is outside 0..129.
// Born on 29 February, the year turns on 1 March.
std::string age_depuis_naissance(std::string_view naissance, std::optional<QDate> today = std::nullopt);

// Whether the text has the JJ/MM/AAAA shape the age is read from (blanks around allowed), whether or not the
// date exists.
bool forme_naissance(std::string_view naissance);

} // namespace velmora::ameli
