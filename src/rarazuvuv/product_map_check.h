#pragma once

// The check a freshly downloaded product map must pass before it is put in service: a readable map with rows,
// made for this pharmacy, whose ids of nine digits beginning with 1 agree with the arithmetic rule.

#include <filesystem>
#include <optional>
#include <string>

#include "core/clock.h"

namespace velmora::rarazuvuv {

// Most rows of the spot range read by the check.
inline constexpr int ARITH_SPOT_CHECK_ROWS = 5000;
// Largest share of foreign rows (an `ean13` not beginning "3400") among the rows counted.
inline constexpr double FOREIGN_RATIO_MAX = 0.5;
// Largest share of mismatches among the rows compared with the arithmetic rule.
inline constexpr double ARITH_FAIL_RATIO_MAX = 0.005;

inline constexpr const char* MAP_INVALID = "invalid";
inline constexpr const char* MAP_WRONG_PHARMA = "wrong_pharma";
inline constexpr const char* MAP_ARITH = "arith";

// The tallies of the spot check.
struct SpotCheckCounts {
    long long checked = 0;
    long long fail = 0;
    long long foreign = 0;
};

// "arith" when more than half of the rows counted are foreign, or when more than 0.5 % of the rows compared
// mismatch; else the empty text. Both tests are strict.
std::string spot_check_verdict(const SpotCheckCounts& counts);

// The empty text when the file may be put in service, else "invalid" (not readable as a map: its `meta` or
// `produit_map` is not a real table, or its check ran past MAP_CHECK_DEADLINE_S on `clock`; or no rows),
// "wrong_pharma" (its `num_pharma` differs from an expected number that is given and not empty; a map without
// one never matches) or "arith". The checks run in that order. Never throws for a database error; the file is
// opened read-only and closed again in every case.
std::string validate_map_file(const std::filesystem::path& path, const std::optional<std::string>& expected_num_pharma,
                              const core::Clock& clock);
// The same on the system clock.
std::string validate_map_file(const std::filesystem::path& path, const std::optional<std::string>& expected_num_pharma);

} // namespace velmora::rarazuvuv
