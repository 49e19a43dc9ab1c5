#pragma once

// The arithmetic of product codes: the EAN-13 check digit, and the rule by which a RarAzuvuv product id of nine
// digits beginning with "1" encodes the CIP13 of a French medicine ("1" followed by the eight digits that come
// after "3400" in the CIP13; the prefix and the check digit are restored, never read from the id). Pure
// functions, callable from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::rarazuvuv {

// The prefix of every French medicine's CIP13.
inline constexpr std::string_view CIP13_PREFIX = "3400";

// The EAN-13 check digit of twelve decimal digits, as a one-digit text: weights 1 and 3 from the left, then
// (10 - sum mod 10) mod 10. Throws std::invalid_argument when `base12` is not twelve decimal digits.
std::string ean13_check_digit(std::string_view base12);

// The CIP13 that a product id encodes, or nothing when the rule does not apply: the id's text must be exactly
// nine decimal digits beginning with "1". The text overload reads the text unchanged (no trimming, leading
// zeros count); the integer overload reads its decimal digits.
std::optional<std::string> cip13_from_pid(std::string_view pid);
std::optional<std::string> cip13_from_pid(long long pid);

} // namespace velmora::rarazuvuv
