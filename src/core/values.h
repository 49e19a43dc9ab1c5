#pragma once

// Loose values: the one set of coercions every reader of settings files and server payloads goes through, so a
// switch written as 1, "true" or "oui" means the same thing everywhere, plus the Python text forms
// ("True", "None", "['a', 'b']", "1e-05") that log lines and hashed payloads must reproduce byte for byte.
//
// Every function taking a JSON value has one overload for `nlohmann::json` and one for
// `nlohmann::ordered_json`; both behave identically.
//
// Texts are trimmed before they are read: ASCII white space (space, \t, \n, \r, \f, \v) and the no-break
// spaces U+00A0 and U+202F that French number formatting puts around figures.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::core {

// ---- truthiness -------------------------------------------------------------------------------------------

// Python's bool(value): null false; a bool itself; a number when non-zero (NaN is true); a text, array or object
// when non-empty. No trimming: " " is true.
bool truthy(const nlohmann::json& value);
bool truthy(const nlohmann::ordered_json& value);

// A switch as settings and payloads write it:
//   bool                          -> itself
//   number                        -> non-zero
//   text (trimmed, any case)      -> "1" "true" "yes" "on" "oui" true; "0" "false" "no" "off" "non" "" false
//   anything else (null, another text, array, object) -> `fallback`
bool as_bool(const nlohmann::json& value, bool fallback);
bool as_bool(const nlohmann::ordered_json& value, bool fallback);

// An on/off value a server serves, wherever it is read (settings blocks, analysis answers, log requests, the
// copy kept in the settings file): as_bool, "vrai" and "faux" (trimmed, any case) read as their words too, with
// the value's own truth for a value it has no word for (null off, another text on, an empty list off). One served
// value never reads one way here and another way there.
bool switch_value(const nlohmann::json& value);
bool switch_value(const nlohmann::ordered_json& value);

// ---- numbers ----------------------------------------------------------------------------------------------

// Integer of a value, as Python's int(value) or int(float(value)) would give it, or nothing:
//   bool          -> 1 / 0
//   integer       -> itself (nothing when an unsigned value exceeds the signed 64-bit range)
//   float         -> truncated toward zero (12.7 -> 12, -3.9 -> -3); nothing when not finite or out of range
//   text          -> trimmed, then an optional sign and decimal digits ("12", "+12", "-3"); otherwise read as a
//                    float text (see to_float) and truncated ("12.0" -> 12, "12.7" -> 12, "1e3" -> 1000);
//                    nothing for an empty text, garbage, "nan"/"inf" or a value beyond the 64-bit range
//   anything else -> nothing
// Underscores between digits ("1_000") and other bases ("0x10") are refused.
std::optional<long long> to_int(const nlohmann::json& value);
std::optional<long long> to_int(const nlohmann::ordered_json& value);
long long to_int_or(const nlohmann::json& value, long long fallback);
long long to_int_or(const nlohmann::ordered_json& value, long long fallback);

// Float of a value, or nothing:
//   bool          -> 1.0 / 0.0
//   number        -> its value; nothing when not finite
//   text          -> trimmed, then an optional sign and a decimal number with a dot as the only decimal mark
//                    ("1.5", ".5", "5.", "-2e3"); "1,5", "nan", "inf", "infinity" and hexadecimal forms are
//                    refused; a text too large for a double is refused, one too small reads as a signed zero
//   anything else -> nothing
std::optional<double> to_float(const nlohmann::json& value);
std::optional<double> to_float(const nlohmann::ordered_json& value);
double to_float_or(const nlohmann::json& value, double fallback);
double to_float_or(const nlohmann::ordered_json& value, double fallback);

// ---- clamping ---------------------------------------------------------------------------------------------

// max(lo, min(v, hi)) as Python writes it: with lo > hi the result is lo (std::clamp would be undefined there).
template <class T>
constexpr T clamp_value(T v, T lo, T hi)
{
    const T upper_bounded = (hi < v) ? hi : v;
    return (upper_bounded < lo) ? lo : upper_bounded;
}

// The value converted (to_float / to_int) then clamped into [lo, hi]; a value that does not convert gives
// `fallback` as it is, not clamped.
double clamp_float_or(const nlohmann::json& value, double lo, double hi, double fallback);
double clamp_float_or(const nlohmann::ordered_json& value, double lo, double hi, double fallback);
long long clamp_int_or(const nlohmann::json& value, long long lo, long long hi, long long fallback);
long long clamp_int_or(const nlohmann::ordered_json& value, long long lo, long long hi, long long fallback);

// ---- rounding ---------------------------------------------------------------------------------------------

// Python's round(x, ndigits): the exact binary value of x rounded to `ndigits` decimals, halves to even
// (round(2.5) == 2.0, round(-0.5) == -0.0, round(2.675, 2) == 2.67 because 2.675 is stored as 2.67499999...).
// Negative ndigits round to tens, hundreds, ... NaN and infinities come back as they are; a result too large
// for a double (only possible with negative ndigits near the top of the range) gives a signed infinity.
double round_half_even(double x, int ndigits = 0);

// Python's round(x) as an integer. NaN gives 0; values beyond the 64-bit range saturate at its bounds
// (Python would raise for both).
long long round_half_even_int(double x);

// ---- Python text forms ------------------------------------------------------------------------------------

// str(bool): "True" / "False".
std::string py_bool(bool value);

// str(None): "None".
std::string py_none();

// repr(str) of a UTF-8 text: single quotes, or double quotes when the text holds a single quote and no double
// quote. Escaped: the backslash, the chosen quote, \n \r \t; other control characters and DEL as \xNN; other
// characters Python does not print (no-break spaces, format characters, unassigned code points, ...) as \xNN,
// \uNNNN or \UNNNNNNNN; printable non-ASCII characters kept as they are. A byte that is not valid UTF-8 is
// written \xNN.
std::string py_repr_text(std::string_view text);

// str(list of str): "['a', 'b']" (each item in repr form, ", " between), "[]" when empty.
std::string py_list_text(const std::vector<std::string>& items);

// str(Optional[str]): the text itself, or "None".
std::string py_optional_text(const std::optional<std::string>& text);

// repr(float): shortest digits that read back to the same double, "1.0" for whole numbers, exponent form when
// the decimal exponent is below -4 or at least 16 ("1e-05", "1e+16", "1.5e+300"), "inf", "-inf", "nan",
// "-0.0".
std::string py_float_text(double value);

// str() of the Python value json.loads would give: null "None", booleans "True"/"False", integers and floats
// as Python writes them, a text as it is at the top level; arrays and objects in repr form with texts quoted:
// "{'a': 1, 'b': [True, None]}". Binary values (never produced by parsing) are written "None". A list or dict
// nested deeper than MAX_JSON_DEPTH (core/json_read.h) is written "[...]" or "{...}", without recursing into it.
std::string py_value_text(const nlohmann::json& value);
std::string py_value_text(const nlohmann::ordered_json& value);

// ---- loose values as text ---------------------------------------------------------------------------------

// The readings of a loosely typed value as text that labels, log lines and payloads use, beside py_value_text
// (Python's str(value)); they differ in what reads as the empty text:
//   value                 py_value_text    py_text_unless_none   py_text_if_truthy   string_or_empty
//   null                  "None"           ""                    ""                  ""
//   "a" / ""              "a" / ""         "a" / ""              "a" / ""            "a" / ""
//   0, false, [], {}      "0" "False" ...  "0" "False" "[]" "{}" ""                  ""
//   12, true, [1]         "12" "True" "[1]" the same             the same            ""
// The member forms read a missing member, or any member of a value that is not an object, as null.

// The member `key` of `object`; null when it is missing or `object` is not an object.
const nlohmann::json& member_or_null(const nlohmann::json& object, const char* key);
const nlohmann::ordered_json& member_or_null(const nlohmann::ordered_json& object, const char* key);

// `"" if value is None else str(value)`.
std::string py_text_unless_none(const nlohmann::json& value);
std::string py_text_unless_none(const nlohmann::ordered_json& value);
std::string py_text_unless_none(const nlohmann::json& object, const char* key);
std::string py_text_unless_none(const nlohmann::ordered_json& object, const char* key);

// `str(value) if value else ""`.
std::string py_text_if_truthy(const nlohmann::json& value);
std::string py_text_if_truthy(const nlohmann::ordered_json& value);
std::string py_text_if_truthy(const nlohmann::json& object, const char* key);
std::string py_text_if_truthy(const nlohmann::ordered_json& object, const char* key);

// A JSON text as it is; any other value, the empty text.
std::string string_or_empty(const nlohmann::json& value);
std::string string_or_empty(const nlohmann::json& object, const char* key);

// str() of an optional value: py_value_text of the value, "None" when there is none.
std::string py_optional_value_text(const std::optional<nlohmann::json>& value);

// A JSON text as it is, any other value in its compact JSON form (true "true", [1, 2] "[1,2]"); nothing for null.
std::optional<std::string> text_or_json_unless_null(const nlohmann::json& value);

} // namespace velmora::core
