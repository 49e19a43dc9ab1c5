// The loose coercions of settings and server values on any JSON value or text. Properties:
// - none throws;
// - a float read from a text reads back from its Python form to the same double, and an integer from its decimal
//   form to the same integer;
// - rounding stays within half a unit of the last decimal kept, and clamping within its bounds;
// - the Python text forms of a text are quoted and valid UTF-8.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <string>

#include <QString>

#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"

namespace {

bool is_valid_utf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8().toStdString() == text;
}

void check_number_readings(const nlohmann::json& value, int ndigits, long long lo, long long hi)
{
    using velmora::fuzz::check;
    namespace core = velmora::core;
    (void)core::truthy(value);
    (void)core::as_bool(value, true);
    if (const auto number = core::to_float(value)) {
        check(std::isfinite(*number), "a float read is finite");
        check(core::to_float(nlohmann::json(core::py_float_text(*number))) == *number,
              "a float's Python text reads back to the same double");
        const double rounded = core::round_half_even(*number, ndigits);
        if (std::isfinite(rounded) && std::fabs(*number) < 1e15) {
            const double unit = std::pow(10.0, -ndigits);
            // Half a unit, give or take the few last bits of the subtraction itself.
            const double slack = 8 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(*number));
            check(std::fabs(rounded - *number) <= unit / 2 + slack, "rounding moves by half a unit at most");
        }
        (void)core::round_half_even_int(*number);
    }
    if (const auto integer = core::to_int(value)) {
        check(core::to_int(nlohmann::json(std::to_string(*integer))) == *integer,
              "an integer's decimal text reads back to the same integer");
    }
    const long long clamped = core::clamp_int_or(value, lo, hi, -7);
    if (lo <= hi && core::to_int(value)) {
        check(clamped >= lo && clamped <= hi, "a clamped integer lies within its bounds");
    }
    const double clamped_float = core::clamp_float_or(value, -1.5, 2.5, 9.0);
    check(clamped_float == 9.0 || (clamped_float >= -1.5 && clamped_float <= 2.5), "a clamped float lies within its bounds");
    (void)core::py_value_text(value);
    (void)core::py_text_unless_none(value);
    (void)core::py_text_if_truthy(value);
    (void)core::text_or_json_unless_null(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using velmora::fuzz::check;
    namespace core = velmora::core;
    velmora::fuzz::FuzzInput input(data, size);
    const int ndigits = static_cast<int>(input.byte() % 21) - 10;
    const long long lo = static_cast<long long>(input.byte()) - 128;
    const long long hi = static_cast<long long>(input.byte()) - 128;
    const std::string text(input.rest());

    // The bytes as a text value (settings and payloads carry numbers and switches as texts) ...
    if (is_valid_utf8(text)) {
        check_number_readings(nlohmann::json(text), ndigits, lo, hi);
        const std::string repr = core::py_repr_text(text);
        check(repr.size() >= 2 && (repr.front() == '\'' || repr.front() == '"') && repr.back() == repr.front(),
              "a text's repr is quoted");
        check(is_valid_utf8(repr), "a text's repr is valid UTF-8");
    }
    const std::string raw_repr = core::py_repr_text(text);
    check(is_valid_utf8(raw_repr), "the repr of any bytes is valid UTF-8");
    // ... and as the JSON value they may hold.
    const nlohmann::json value = core::parse_json(text);
    if (!value.is_discarded()) {
        check_number_readings(value, ndigits, lo, hi);
        if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                check_number_readings(member, ndigits, lo, hi);
                (void)core::py_text_unless_none(value, key.c_str());
            }
        }
    }
    check(core::clamp_value(5LL, lo, hi) == (lo > hi ? lo : std::max(lo, std::min(5LL, hi))), "clamp_value is max(lo, min(v, hi))");
    return 0;
}
