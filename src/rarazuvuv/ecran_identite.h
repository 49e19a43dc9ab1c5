#pragma once

// Comparing the person shown on RarAzuvuv's screen with another reading of a person: the letters between two
// names, the same-person test while a field fills in or empties, and the birth date and age read from a field.
// Pure functions: no state, no lock, no I/O; none of them throws on a text, a missing value or a date.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::rarazuvuv {

// A name and first name reduced by normaliser (ecran_text.h): A to Z and single inner spaces; a part is ""
// when its field held no letter.
struct IdentityKey {
    std::string nom{};
    std::string prenom{};

    bool operator==(const IdentityKey&) const = default;
};

// A birth date as read: a day or month out of range is kept as it is, and the year keeps the digits that were
// read (two, three or four).
struct BirthDate {
    int jour{};
    int mois{};
    int annee{};

    bool operator==(const BirthDate&) const = default;
};

// A birth date as a caller may hold it: nothing, a calendar date or a text such as "01/02/85".
using DateValue = std::variant<std::monostate, std::chrono::year_month_day, std::string>;

// An age as another reading gives it (the OCR of the patient panel): nothing, a number or a text that should
// hold an integer numeral.
using AgeValue = std::variant<std::monostate, int, std::string>;

// The letters of difference (edit distance) between the filled parts of `a` joined by one space and those of
// `b`, taken in its order or in reverse (first name then name), whichever is smaller. A missing part costs its
// length plus the space.
int ecart_identite(const IdentityKey& a, const IdentityKey& b);

// True when at least one position (name with name, first name with first name; never swapped) is filled in
// both keys and every such position is exactly equal.
bool meme_identite(const IdentityKey& a, const IdentityKey& b);

// A birth date from a value: nothing gives nothing; a calendar date gives (day, month, year); a text gives the
// first "day sep month sep year" found in it: 1-2 digits, "/" "." or "-", 1-2 digits, "/" "." or "-", 2-4
// digits (as many as are present), with optional white space around each separator; nothing without a match.
std::optional<BirthDate> date_naissance(const DateValue& valeur);

// Nothing when either is missing; otherwise day and month must be equal, and the years too, compared modulo 100
// when either has fewer than three digits (below 100). A three-digit year is compared exactly.
std::optional<bool> memes_dates(const std::optional<BirthDate>& a, const std::optional<BirthDate>& b);

// The first run of digits in RarAzuvuv's age field, at most its first three ("45 ans" gives 45, "1234" gives
// 123); nothing when the text holds no digit.
std::optional<int> age_ecran(std::optional<std::string_view> texte);

} // namespace velmora::rarazuvuv
