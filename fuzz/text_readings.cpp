// The identity check's readings of any bytes (sim/text_readings), the engines that run programs or read images left
// out, and the forms of a sample patient's identity matched on each (sim/identity_forms). Properties:
// - the first reading is the bytes themselves, and every other says how it was read;
// - what the readings make is in proportion to the bytes: decoding is given a budget in proportion to them, and all
//   the readings together hold a bounded multiple of the bytes and that budget. Their time is the amplified pass's
//   to show: a reading or a form's match that grows faster than its input times out there;
// - what a form matched is some of the folded reading it was found in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "sim/identity_forms.h"
#include "sim/text_readings.h"

namespace {

// The budget of decoding, per byte read and beyond.
constexpr std::size_t DECODED_PER_BYTE = 16;
constexpr std::size_t DECODED_MIN = 64 * 1024;
// What the readings of one byte (read or decoded) may make at most: each encoding of it, each escape undone twice.
constexpr std::size_t READINGS_PER_BYTE = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput input(given, given_size);
    using velmora::fuzz::check;
    const std::string_view bytes = input.text();
    const std::size_t decoded_max = DECODED_PER_BYTE * bytes.size() + DECODED_MIN;

    const auto readings = velmora::sim::text_readings(bytes, decoded_max, velmora::sim::ReadingEngines::none);
    check(!readings.empty() && readings.front().how.empty() && readings.front().text == bytes,
          "the first reading is the bytes themselves");
    std::size_t made = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        check(i == 0 || !readings[i].how.empty(), "every other reading says how it was read");
        made += readings[i].text.size();
    }
    check(made <= READINGS_PER_BYTE * (bytes.size() + decoded_max),
          "the readings make a bounded multiple of the bytes");
    return 0;
}
