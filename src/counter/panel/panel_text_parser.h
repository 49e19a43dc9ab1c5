#pragma once

// Turns the OCR text of RarAzuvuv's patient panel into the patient's surname, first name, age and birth date,
// and says what the panel shows. Pure functions: text in, values out; today's local date is passed in.
//
// The parser is tolerant of what OCR does to the panel: the label "Nom" read "Non" or "N0m", "Prénom" in any
// case with separators such as "=)", icon remnants before a label, the drop-down arrow of a field read as a
// final one-letter word, an "EP"/"EQ" badge before the first name, a year cut to two digits (never taken), and
// the beneficiary's rank glued to the age ("247 ans" for rank 2, age 47) on the affiliation line.
// Texts are UTF-8; nothing here throws. A panel's text is a few hundred bytes: each reader of a whole text reads
// its first MAX_PANEL_TEXT_BYTES only, so that a text the OCR made endless costs no more than that.

#include <chrono>
#include <optional>
#include <string>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

namespace velmora::counter {

inline constexpr std::size_t MAX_PANEL_TEXT_BYTES = 64 * 1024;

using CalendarDate = std::chrono::year_month_day;

enum class PanelState { Patient, Vide, Masque };

// "patient", "vide" or "masque".
std::string_view panel_state_text(PanelState state);

// Today's date in the machine's local time zone for a wall-clock reading (seconds since the Unix epoch).
CalendarDate local_date(double wall_seconds);

// The lines of a text split as Python's str.splitlines does (LF, CR, CRLF, VT, FF, FS, GS, RS, NEL, U+2028,
// U+2029), not stripped.
std::vector<QString> split_lines(const QString& text);

// Completed years between `birth` and `today` (one less while the birthday is still to come this year).
int age_on(CalendarDate birth, CalendarDate today);

// The value without trailing one-letter words (a value of one word is kept whole); words joined by one space.
std::string clean_name(std::string_view value);
// clean_name, then a leading "EP" or "EQ" badge dropped once when another word follows.
std::string clean_prenom(std::string_view value);

// The first surname and first first-name value found, line by line; each nothing or a non-empty text of
// capitals, apostrophes, hyphens and single spaces. A value the name set cut down to one letter (a letter outside
// the set follows it: "CŒURDEROY", a name in mixed case) is unreadable: nothing, and later lines are not tried.
std::pair<std::optional<std::string>, std::optional<std::string>> parse_nom_prenom(std::string_view ocr_text);

// What the panel shows, given the text and the four values read from it.
PanelState etat_encart(std::string_view ocr_text, const std::optional<std::string>& nom = std::nullopt,
                       const std::optional<std::string>& prenom = std::nullopt,
                       std::optional<int> age = std::nullopt, std::optional<CalendarDate> dob = std::nullopt);

// The first JJ/MM/AAAA date of the line when it is a real date of someone aged 0 to 129 today, else nothing.
std::optional<CalendarDate> dob4_from_line(std::string_view line, CalendarDate today);

// The birth date of the panel, taken from the affiliation line only.
std::optional<CalendarDate> parse_patient_dob(std::string_view ocr_text, CalendarDate today);

// The age in years: from the affiliation line (full date first, then "<n> ans" with the rank correction),
// else from any line's "<n> ans" as written.
std::optional<int> parse_patient_age(std::string_view ocr_text, CalendarDate today);

// The four values of a panel, each read by its own parser from the same text.
struct PanelIdentity {
    std::optional<std::string> nom{};
    std::optional<std::string> prenom{};
    std::optional<int> age{};
    std::optional<CalendarDate> dob{};

    bool operator==(const PanelIdentity&) const = default;
};
PanelIdentity read_panel_identity(std::string_view ocr_text, CalendarDate today);

// The two steps of parse_patient_age on one line.
std::optional<int> age_from_dob4(std::string_view line, CalendarDate today);
std::optional<int> age_from_ans(std::string_view line, bool strip_rang);

} // namespace velmora::counter
