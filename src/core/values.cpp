#include "core/values.h"

#include "core/ascii.h"
#include "core/json_read.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include <QChar>

namespace velmora::core {
namespace {

using value_t = nlohmann::json::value_t;

// 2^63: the first double beyond the signed 64-bit range.
constexpr double TWO_POW_63 = 9223372036854775808.0;

// ---- texts ----

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of a no-break space (U+00A0 or U+202F) starting at `text`, or 0.
std::size_t no_break_space_length(std::string_view text)
{
    if (text.starts_with("\xC2\xA0")) {
        return 2;
    }
    if (text.starts_with("\xE2\x80\xAF")) {
        return 3;
    }
    return 0;
}

std::size_t no_break_space_length_at_end(std::string_view text)
{
    if (text.ends_with("\xC2\xA0")) {
        return 2;
    }
    if (text.ends_with("\xE2\x80\xAF")) {
        return 3;
    }
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    for (;;) {
        if (!text.empty() && is_ascii_space(text.front())) {
            text.remove_prefix(1);
        } else if (const std::size_t n = no_break_space_length(text); n > 0) {
            text.remove_prefix(n);
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && is_ascii_space(text.back())) {
            text.remove_suffix(1);
        } else if (const std::size_t n = no_break_space_length_at_end(text); n > 0) {
            text.remove_suffix(n);
        } else {
            break;
        }
    }
    return text;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// ---- numeric texts ----

// Power of ten of the first significant digit of a decimal text without sign ("0.001e2" -> -1), used to tell
// an underflow from an overflow when the text lies outside the double range.
long long leading_decimal_power(std::string_view text)
{
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view exp_text = text.substr(e + 1);
        bool negative = false;
        if (!exp_text.empty() && (exp_text.front() == '+' || exp_text.front() == '-')) {
            negative = exp_text.front() == '-';
            exp_text.remove_prefix(1);
        }
        for (const char c : exp_text) {
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        }
        exponent = negative ? -exponent : exponent;
    }
    const std::size_t dot = mantissa.find('.');
    const std::size_t integer_digits = dot == std::string_view::npos ? mantissa.size() : dot;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] != '.' && mantissa[i] != '0') {
            const long long position = i < integer_digits ? static_cast<long long>(integer_digits - i) - 1
                                                          : -static_cast<long long>(i - integer_digits);
            return position + exponent;
        }
    }
    return 0;
}

// A decimal float text (already trimmed): optional sign, then what std::from_chars reads in general format,
// consumed whole and finite.
std::optional<double> parse_float_text(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would accept "nan", "inf" and a second sign: only digits or a dot may start the number.
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) {
        return std::nullopt;
    }
    double magnitude = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                           std::chars_format::general);
    if (end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        if (leading_decimal_power(text) >= 0) {
            return std::nullopt; // too large: Python reads it as inf, which is refused
        }
        magnitude = 0.0;
    } else if (ec != std::errc() || !std::isfinite(magnitude)) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

// Optional sign then decimal digits only; nothing for other forms or a value beyond the 64-bit range.
std::optional<long long> parse_integer_text(std::string_view text, bool& is_integer_form)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    is_integer_form = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit);
    if (!is_integer_form) {
        return std::nullopt;
    }
    // from_chars takes a leading '-' but not a '+'.
    const std::string_view parsed = text.front() == '+' ? digits : text;
    long long result = 0;
    const auto [end, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), result);
    if (ec != std::errc() || end != parsed.data() + parsed.size()) {
        return std::nullopt;
    }
    return result;
}

std::optional<long long> truncated_to_int(double x)
{
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    const double t = std::trunc(x);
    if (t < -TWO_POW_63 || t >= TWO_POW_63) {
        return std::nullopt;
    }
    return static_cast<long long>(t);
}

// ---- coercions over either JSON flavour ----

template <class Json>
bool truthy_of(const Json& value)
{
    switch (value.type()) {
    case value_t::boolean:
        return value.template get<bool>();
    case value_t::number_integer:
        return value.template get<std::int64_t>() != 0;
    case value_t::number_unsigned:
        return value.template get<std::uint64_t>() != 0;
    case value_t::number_float:
        return value.template get<double>() != 0.0;
    case value_t::string:
        return !value.template get_ref<const std::string&>().empty();
    case value_t::array:
    case value_t::object:
        return !value.empty();
    case value_t::binary:
        return !value.get_binary().empty();
    case value_t::null:
    case value_t::discarded:
        return false;
    }
    return false;
}

template <class Json>
bool as_bool_of(const Json& value, bool fallback)
{
    if (value.is_boolean()) {
        return value.template get<bool>();
    }
    if (value.is_number()) {
        return truthy_of(value);
    }
    if (!value.is_string()) {
        return fallback;
    }
    const std::string word = ascii_lower(trimmed(value.template get_ref<const std::string&>()));
    static constexpr std::array<std::string_view, 5> TRUE_WORDS{"1", "true", "yes", "on", "oui"};
    static constexpr std::array<std::string_view, 6> FALSE_WORDS{"0", "false", "no", "off", "non", ""};
    if (std::find(TRUE_WORDS.begin(), TRUE_WORDS.end(), word) != TRUE_WORDS.end()) {
        return true;
    }
    if (std::find(FALSE_WORDS.begin(), FALSE_WORDS.end(), word) != FALSE_WORDS.end()) {
        return false;
    }
    return fallback;
}

template <class Json>
std::optional<long long> to_int_of(const Json& value)
{
    switch (value.type()) {
    case value_t::boolean:
        return value.template get<bool>() ? 1 : 0;
    case value_t::number_integer:
        return value.template get<std::int64_t>();
    case value_t::number_unsigned: {
        const auto u = value.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(u);
    }
    case value_t::number_float:
        return truncated_to_int(value.template get<double>());
    case value_t::string: {
        const std::string_view text = trimmed(value.template get_ref<const std::string&>());
        bool is_integer_form = false;
        if (auto integer = parse_integer_text(text, is_integer_form); is_integer_form) {
            return integer;
        }
        if (const auto f = parse_float_text(text)) {
            return truncated_to_int(*f);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

template <class Json>
std::optional<double> to_float_of(const Json& value)
{
    switch (value.type()) {
    case value_t::boolean:
        return value.template get<bool>() ? 1.0 : 0.0;
    case value_t::number_integer:
        return static_cast<double>(value.template get<std::int64_t>());
    case value_t::number_unsigned:
        return static_cast<double>(value.template get<std::uint64_t>());
    case value_t::number_float: {
        const double f = value.template get<double>();
        return std::isfinite(f) ? std::optional<double>(f) : std::nullopt;
    }
    case value_t::string:
        return parse_float_text(trimmed(value.template get_ref<const std::string&>()));
    default:
        return std::nullopt;
    }
}

// ---- Python text forms ----

void append_hex(std::string& out, std::uint32_t value, int width)
{
    static constexpr char HEX[] = "0123456789abcdef";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(HEX[(value >> shift) & 0xF]);
    }
}

// One UTF-8 sequence at the front of `text`: the code point and its length, or nothing when the first byte
// does not start a valid sequence (overlong forms, surrogates and values past U+10FFFF are invalid).
struct DecodedChar {
    char32_t code_point;
    std::size_t length;
};

std::optional<DecodedChar> decode_utf8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return DecodedChar{lead, 1};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    return DecodedChar{cp, length};
}

// Python's str.isprintable() for one non-ASCII character: every category but the "Other" ones and the
// separators (the ASCII space aside).
bool python_printable(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// `depth` counts the arrays and objects around `value`. A container deeper than MAX_JSON_DEPTH is written as
// Python writes a list or dict it is already printing, "[...]" or "{...}", instead of recursing further.
template <class Json>
void append_repr(std::string& out, const Json& value, bool top_level, std::size_t depth = 0)
{
    if ((value.is_array() || value.is_object()) && depth >= MAX_JSON_DEPTH) {
        out += value.is_array() ? "[...]" : "{...}";
        return;
    }
    switch (value.type()) {
    case value_t::null:
    case value_t::discarded:
    case value_t::binary:
        out += py_none();
        return;
    case value_t::boolean:
        out += py_bool(value.template get<bool>());
        return;
    case value_t::number_integer:
        out += std::to_string(value.template get<std::int64_t>());
        return;
    case value_t::number_unsigned:
        out += std::to_string(value.template get<std::uint64_t>());
        return;
    case value_t::number_float:
        out += py_float_text(value.template get<double>());
        return;
    case value_t::string: {
        const auto& text = value.template get_ref<const std::string&>();
        out += top_level ? text : py_repr_text(text);
        return;
    }
    case value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            out += first ? "" : ", ";
            first = false;
            append_repr(out, item, false, depth + 1);
        }
        out.push_back(']');
        return;
    }
    case value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            out += first ? "" : ", ";
            first = false;
            out += py_repr_text(key);
            out += ": ";
            append_repr(out, item, false, depth + 1);
        }
        out.push_back('}');
        return;
    }
    }
}

// ---- rounding ----

// Text of x rounded to 10^k (k >= 1) with halves to even, from the exact digits of its integer part.
std::string round_integer_digits(double x, int k)
{
    const double integer_part = std::trunc(std::fabs(x));
    const bool fraction_nonzero = integer_part != std::fabs(x);
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), integer_part,
                                       std::chars_format::fixed, 0);
    std::string digits(buffer.data(), written.ptr);
    if (digits.size() < static_cast<std::size_t>(k) + 1) {
        digits.insert(0, static_cast<std::size_t>(k) + 1 - digits.size(), '0');
    }
    std::string kept = digits.substr(0, digits.size() - static_cast<std::size_t>(k));
    const std::string_view dropped = std::string_view(digits).substr(kept.size());
    const bool rest_nonzero = fraction_nonzero || dropped.substr(1).find_first_not_of('0') != std::string_view::npos;
    const char first_dropped = dropped.front();
    const bool last_kept_odd = ((kept.back() - '0') % 2) == 1;
    const bool round_up = first_dropped > '5' || (first_dropped == '5' && (rest_nonzero || last_kept_odd));
    if (round_up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[--i] = '0';
        }
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    return kept + std::string(static_cast<std::size_t>(k), '0');
}

} // namespace

// ---- truthiness ----

bool truthy(const nlohmann::json& value) { return truthy_of(value); }
bool truthy(const nlohmann::ordered_json& value) { return truthy_of(value); }
bool as_bool(const nlohmann::json& value, bool fallback) { return as_bool_of(value, fallback); }
bool as_bool(const nlohmann::ordered_json& value, bool fallback) { return as_bool_of(value, fallback); }
namespace {

// as_bool with the value's own truth as fallback, and the French words of the served values besides "oui"/"non".
template <class Json> bool switch_value_of(const Json& value)
{
    if (value.is_string()) {
        const std::string word = ascii_lower(trimmed(value.template get_ref<const std::string&>()));
        if (word == "vrai") {
            return true;
        }
        if (word == "faux") {
            return false;
        }
    }
    return as_bool_of(value, truthy_of(value));
}

} // namespace

bool switch_value(const nlohmann::json& value)
{
    return switch_value_of(value);
}
bool switch_value(const nlohmann::ordered_json& value)
{
    return switch_value_of(value);
}

// ---- numbers ----

std::optional<long long> to_int(const nlohmann::json& value) { return to_int_of(value); }
std::optional<long long> to_int(const nlohmann::ordered_json& value) { return to_int_of(value); }
long long to_int_or(const nlohmann::json& value, long long fallback) { return to_int_of(value).value_or(fallback); }
long long to_int_or(const nlohmann::ordered_json& value, long long fallback)
{
    return to_int_of(value).value_or(fallback);
}

std::optional<double> to_float(const nlohmann::json& value) { return to_float_of(value); }
std::optional<double> to_float(const nlohmann::ordered_json& value) { return to_float_of(value); }
double to_float_or(const nlohmann::json& value, double fallback) { return to_float_of(value).value_or(fallback); }
double to_float_or(const nlohmann::ordered_json& value, double fallback)
{
    return to_float_of(value).value_or(fallback);
}

// ---- clamping ----

double clamp_float_or(const nlohmann::json& value, double lo, double hi, double fallback)
{
    const auto f = to_float_of(value);
    return f ? clamp_value(*f, lo, hi) : fallback;
}

double clamp_float_or(const nlohmann::ordered_json& value, double lo, double hi, double fallback)
{
    const auto f = to_float_of(value);
    return f ? clamp_value(*f, lo, hi) : fallback;
}

long long clamp_int_or(const nlohmann::json& value, long long lo, long long hi, long long fallback)
{
    const auto i = to_int_of(value);
    return i ? clamp_value(*i, lo, hi) : fallback;
}

long long clamp_int_or(const nlohmann::ordered_json& value, long long lo, long long hi, long long fallback)
{
    const auto i = to_int_of(value);
    return i ? clamp_value(*i, lo, hi) : fallback;
}

// ---- rounding ----

double round_half_even(double x, int ndigits)
{
    // Python's bounds: past 323 decimals every double is already exact; past 308 tens every double rounds to 0.
    constexpr int NDIGITS_MAX = 323;
    constexpr int NDIGITS_MIN = -308;
    if (!std::isfinite(x) || ndigits > NDIGITS_MAX) {
        return x;
    }
    if (ndigits < NDIGITS_MIN) {
        return std::copysign(0.0, x);
    }
    std::string text;
    if (ndigits >= 0) {
        // std::to_chars with a precision writes the exact binary value rounded half to even.
        std::array<char, 1024> buffer{};
        const auto written =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, ndigits);
        text.assign(buffer.data(), written.ptr);
    } else {
        text = (std::signbit(x) ? "-" : "") + round_integer_digits(x, -ndigits);
    }
    double result = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec == std::errc::result_out_of_range) {
        return std::copysign(std::numeric_limits<double>::infinity(), x);
    }
    return std::copysign(result, x);
}

long long round_half_even_int(double x)
{
    if (std::isnan(x)) {
        return 0;
    }
    const double r = round_half_even(x, 0);
    if (r >= TWO_POW_63) {
        return std::numeric_limits<long long>::max();
    }
    if (r < -TWO_POW_63) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(r);
}

// ---- Python text forms ----

std::string py_bool(bool value) { return value ? "True" : "False"; }

std::string py_none() { return "None"; }

std::string py_repr_text(std::string_view text)
{
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    while (!text.empty()) {
        const auto decoded = decode_utf8(text);
        if (!decoded) {
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(text.front()), 2);
            text.remove_prefix(1);
            continue;
        }
        const char32_t cp = decoded->code_point;
        if (cp == static_cast<char32_t>(quote) || cp == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            out += "\\x";
            append_hex(out, cp, 2);
        } else if (cp < 0x7F || python_printable(cp)) {
            out.append(text.substr(0, decoded->length));
        } else if (cp <= 0xFF) {
            out += "\\x";
            append_hex(out, cp, 2);
        } else if (cp <= 0xFFFF) {
            out += "\\u";
            append_hex(out, cp, 4);
        } else {
            out += "\\U";
            append_hex(out, cp, 8);
        }
        text.remove_prefix(decoded->length);
    }
    out.push_back(quote);
    return out;
}

std::string py_list_text(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += py_repr_text(items[i]);
    }
    out.push_back(']');
    return out;
}

std::string py_optional_text(const std::optional<std::string>& text) { return text ? *text : py_none(); }

// ---- loose values as text ----

namespace {

// The member of an object; null when it is missing or `object` is not an object.
template <class Json>
const Json& member_read_loosely(const Json& object, const char* key)
{
    static const Json null_value;
    if (!object.is_object()) {
        return null_value;
    }
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

} // namespace

std::string py_text_unless_none(const nlohmann::json& value) { return value.is_null() ? "" : py_value_text(value); }
std::string py_text_unless_none(const nlohmann::ordered_json& value)
{
    return value.is_null() ? "" : py_value_text(value);
}
std::string py_text_unless_none(const nlohmann::json& object, const char* key)
{
    return py_text_unless_none(member_read_loosely(object, key));
}
std::string py_text_unless_none(const nlohmann::ordered_json& object, const char* key)
{
    return py_text_unless_none(member_read_loosely(object, key));
}

std::string py_text_if_truthy(const nlohmann::json& value) { return truthy(value) ? py_value_text(value) : ""; }
std::string py_text_if_truthy(const nlohmann::ordered_json& value) { return truthy(value) ? py_value_text(value) : ""; }
std::string py_text_if_truthy(const nlohmann::json& object, const char* key)
{
    return py_text_if_truthy(member_read_loosely(object, key));
}
std::string py_text_if_truthy(const nlohmann::ordered_json& object, const char* key)
{
    return py_text_if_truthy(member_read_loosely(object, key));
}

std::string string_or_empty(const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}
std::string string_or_empty(const nlohmann::json& object, const char* key)
{
    return string_or_empty(member_read_loosely(object, key));
}

std::string py_optional_value_text(const std::optional<nlohmann::json>& value)
{
    return value ? py_value_text(*value) : py_none();
}

std::optional<std::string> text_or_json_unless_null(const nlohmann::json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string py_float_text(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Shortest round-trip digits in scientific form, "d.ddde±XX", then laid out as Python's repr does.
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                       std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    const std::string_view exp_text = scientific.substr(e + 1);
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(),
                    exponent);

    std::string out = std::signbit(value) ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out.push_back(digits.front());
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::abs(exponent));
        out += (magnitude.size() < 2 ? "0" : "") + magnitude;
        return out;
    }
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

std::string py_value_text(const nlohmann::json& value)
{
    std::string out;
    append_repr(out, value, true);
    return out;
}

std::string py_value_text(const nlohmann::ordered_json& value)
{
    std::string out;
    append_repr(out, value, true);
    return out;
}

const nlohmann::json& member_or_null(const nlohmann::json& object, const char* key)
{
    return member_read_loosely(object, key);
}

const nlohmann::ordered_json& member_or_null(const nlohmann::ordered_json& object, const char* key)
{
    return member_read_loosely(object, key);
}

} // namespace velmora::core
