#pragma once

// An open file of this system, held by its owner alone.

#include <cstdint>
#include <utility>

namespace velmora::core {

// An open file of this system, closed when it goes: a descriptor here, a handle on Windows (both -1 when none).
// A replacing write's temporary file (core/atomic_write.h) is one from its creation until its rename, a held file
// (platform/exclusive_file.h's FileHold) one for the hold's life. Each system defines the closing
// (core/posix_write_steps.cpp, platform/win32/win32_write_steps.cpp).
class NativeFile {
public:
    static constexpr std::intptr_t NONE = -1;

    NativeFile() = default;
    explicit NativeFile(std::intptr_t native) : native_(native) { }
    NativeFile(NativeFile&& other) noexcept : native_(std::exchange(other.native_, NONE)) { }
    NativeFile& operator=(NativeFile&& other) noexcept
    {
        std::swap(native_, other.native_);
        return *this;
    }
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    ~NativeFile();

    std::intptr_t native() const { return native_; }
    // Hands the file over to the caller, who closes it; this holds none after.
    [[nodiscard]] std::intptr_t release() { return std::exchange(native_, NONE); }

private:
    std::intptr_t native_ = NONE;
};

} // namespace velmora::core
