#pragma once

// The amplified pass of the harnesses of text readers, for costs that grow faster than the input. When the
// environment gives VELMORA_FUZZ_AMPLIFY=<bytes> (scripts/fuzz.sh's amplified pass), a short input stands for long
// ones: its last two bytes choose a piece of the rest (from the first byte's share of its length to the second's;
// the whole rest when that piece is empty), and the piece is repeated in place until the text reaches about a size.
// The harness reads the text at a sixty-fourth of that many bytes, at an eighth, then at that many, and the growth of
// the processor time from each size to the next is judged: a reading may take up to three times as much more time
// as it has more bytes (eight times the bytes, at most 24 times the time), so that a linear reading passes on a busy
// machine and under the sanitizers, however slow, and a quadratic one (64 times the time) does not, found at the
// smallest sizes where its time shows. A reading that takes under a quarter of a second is not judged against the
// one before it (the time of so short a reading is mostly noise), and a reading judged too slow is timed twice
// more, both sizes, the shortest times judged. A reading that runs to twice its allowed time is stopped there, as
// found. Otherwise, and in the corpus replay of `make test`, the input is read once as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::fuzz {

// Each text has this many times the bytes of the one before.
inline constexpr std::size_t AMPLIFY_SIZE_RATIO = 8;
// How many times its share of time a reading of the larger text may take.
inline constexpr double GROWTH_TOLERANCE = 3.0;
// Processor seconds of a reading under which it is not judged against the one before.
inline constexpr double GROWTH_FLOOR_SECONDS = 0.25;
// The times a reading judged too slow is timed again.
inline constexpr int GROWTH_RETRIES = 2;
// A reading is stopped once it has run this many times its allowed time.
inline constexpr double GROWTH_RUNAWAY = 2.0;

// The size asked for by the environment, or 0 outside the amplified pass.
inline std::size_t amplified_bytes()
{
    static const std::size_t bytes = [] {
        const char* value = std::getenv("VELMORA_FUZZ_AMPLIFY");
        return value == nullptr ? std::size_t {0} : static_cast<std::size_t>(std::strtoull(value, nullptr, 10));
    }();
    return bytes;
}

// `given` with its chosen piece repeated in place to about `target` bytes (as above); an input of fewer than three
// bytes, or whose piece cannot be repeated within `target`, as it is but for its last two bytes.
inline std::string amplified_text(std::string_view given, std::size_t target)
{
    if (given.size() < 3) {
        return std::string(given);
    }
    const std::string_view rest = given.substr(0, given.size() - 2);
    const auto bound = [&](std::uint8_t share) { return rest.size() * share / 255U; };
    std::size_t from = bound(static_cast<std::uint8_t>(given[given.size() - 2]));
    std::size_t to = bound(static_cast<std::uint8_t>(given[given.size() - 1]));
    if (from > to) {
        std::swap(from, to);
    }
    if (from == to) {
        from = 0;
        to = rest.size();
    }
    const std::string_view piece = rest.substr(from, to - from);
    std::string text;
    text.reserve(std::max(target, rest.size()));
    text.append(rest.substr(0, from));
    while (text.size() + piece.size() + (rest.size() - to) <= target) {
        text.append(piece);
    }
    text.append(rest.substr(to));
    return text;
}

// The processor time a reading of `large_bytes` may take, after `small_seconds` for `small_bytes`.
inline double growth_allowed_seconds(std::size_t small_bytes, double small_seconds, std::size_t large_bytes)
{
    const double ratio = static_cast<double>(large_bytes) / static_cast<double>(std::max<std::size_t>(small_bytes, 1));
    return std::max(GROWTH_FLOOR_SECONDS, GROWTH_TOLERANCE * ratio * small_seconds);
}

// Whether a reading's time grows faster than its input, from its times at two sizes.
inline bool grows_faster(std::size_t small_bytes, double small_seconds, std::size_t large_bytes, double large_seconds)
{
    return large_seconds > growth_allowed_seconds(small_bytes, small_seconds, large_bytes);
}

} // namespace velmora::fuzz
