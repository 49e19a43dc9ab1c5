#pragma once

// Integer division as Python's // does it: the quotient rounded down (toward minus infinity), also when the
// operands have opposite signs: floor_div(-3, 2) == -2, floor_div(3, -2) == -2, floor_div(-4, 2) == -2.
// b must not be 0, and floor_div(INT_MIN, -1) overflows as the plain division does.

namespace velmora::core {

constexpr int floor_div(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace velmora::core
