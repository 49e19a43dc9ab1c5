#pragma once

// The handles and rectangles of the session's windows, as both sides of the platform layer give them.

#include <cstdint>

namespace velmora::platform {

using WindowHandle = std::uint64_t;
using ProcessId = std::uint32_t;

// A rectangle in screen pixels as GetWindowRect gives it: right and bottom are exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

} // namespace velmora::platform
