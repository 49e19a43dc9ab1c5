/*
 * Checks floor_div on every sign pairing, exact and inexact quotients and both ends of int, at run
 * time and at compile time.
 */
#include "core/integer_division.h"

#include <climits>

#include <gtest/gtest.h>

namespace velmora::core {
namespace integer_division_test {

TEST(FloorDiv, RoundsTowardMinusInfinityAsPythonDoes)
{
    const struct {
        int a;
        int b;
        int expected;
    } cases[] = {
        {7, 2, 3},   {-7, 2, -4},  {7, -2, -4}, {-7, -2, 3}, {6, 2, 3},   {-6, 2, -3},
        {-1, 2, -1}, {0, 2, 0},    {1, 2, 0},   {-3, 3, -1}, {INT_MAX, 2, INT_MAX / 2},
        {INT_MIN, 2, INT_MIN / 2}, {INT_MIN + 1, 2, INT_MIN / 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.expected) << c.a << " // " << c.b;
    }
    // Compiles only while floor_div works in constant expressions; plain -5 / 2 would truncate to
    // -2.
    static_assert(floor_div(-5, 2) == -3);
}

} // namespace integer_division_test
} // namespace velmora::core
