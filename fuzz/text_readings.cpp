// The identity check's readings of any bytes (sim/text_readings), the engines that run programs or read images left
// out, and the forms of a sample patient's identity matched on each (sim/identity_forms). Properties:
// - the first reading is the bytes themselves, and every other says how it was read;
// - what the readings make is in proportion to the bytes: decoding is given a budget in proportion to them, and all
//   the readings together hold a bounded multiple of the bytes and that budget. Their time, and the forms', is the
//   amplified pass's to judge (amplified.h): a reading or a form's match that grows faster than its input is found
//   there;
// - the forms are matched on every reading folded: each part is found once at most, in their order; what a form
//   matched is some of the folded reading it was found in, and is her form by itself (the forms find that part in
//   the match alone); a name's or a first name's match holds her name's letters, whole or one part of a compound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "sim/identity_forms.h"
#include "sim/text_readings.h"

namespace {

// The budget of decoding, per byte read and beyond.
constexpr std::size_t DECODED_PER_BYTE = 16;
constexpr std::size_t DECODED_MIN = 64 * 1024;
// What the readings of one byte (read or decoded) may make at most: each encoding of it, each escape undone twice.
constexpr std::size_t READINGS_PER_BYTE = 256;

using velmora::sim::IdentityFound;
using velmora::sim::IdentityPart;

// A patient of a compound name, an accented compound first name, a NIR and fingerprints made at a pharmacy.
const velmora::sim::IdentityForms& sample_forms()
{
    static const velmora::sim::IdentityForms forms(
        velmora::sim::SimPatient {.nom = "LE GALL-MORVAN",
                                  .prenom = "Marie-Hélène",
                                  .dob = "23/09/1961",
                                  .assurance = {{"nir", "2 61 09 75 123 456 78"}}},
        "0751234567");
    return forms;
}

// The letters of a text (folded: a to z), and of each part of a name of three letters or more.
std::string letters_of(std::string_view text)
{
    std::string letters;
    std::copy_if(text.begin(), text.end(), std::back_inserter(letters), [](char c) { return c >= 'a' && c <= 'z'; });
    return letters;
}

std::vector<std::string> name_letters(std::string_view folded_name)
{
    std::vector<std::string> forms {letters_of(folded_name)};
    std::string part;
    for (const char c : std::string(folded_name) + " ") {
        if (c >= 'a' && c <= 'z') {
            part += c;
        } else {
            if (part.size() >= 3) {
                forms.push_back(part);
            }
            part.clear();
        }
    }
    return forms;
}

void check_forms(const std::string& folded_text)
{
    using velmora::fuzz::check;
    static const std::vector<std::string> NAME = name_letters(velmora::sim::folded("LE GALL-MORVAN"));
    static const std::vector<std::string> FIRST_NAME = name_letters(velmora::sim::folded("Marie-Hélène"));
    const std::vector<IdentityFound> found = sample_forms().find(folded_text);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const IdentityFound& match = found[i];
        check(i == 0 || found[i - 1].part < match.part, "each part is found once at most, in their order");
        check(!match.text.empty() && folded_text.find(match.text) != std::string::npos,
              "what a form matched is some of the folded reading");
        const std::vector<IdentityFound> again = sample_forms().find(match.text);
        check(std::any_of(again.begin(), again.end(),
                          [&](const IdentityFound& alone) {
                              return alone.part == match.part && match.text.find(alone.text) != std::string::npos;
                          }),
              "what a form matched is her form by itself");
        if (match.part == IdentityPart::name || match.part == IdentityPart::first_name) {
            const std::vector<std::string>& hers = match.part == IdentityPart::name ? NAME : FIRST_NAME;
            check(std::find(hers.begin(), hers.end(), letters_of(match.text)) != hers.end(),
                  "a name's match holds her name's letters");
        }
    }
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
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
        check_forms(velmora::sim::folded(readings[i].text));
    }
    check(made <= READINGS_PER_BYTE * (bytes.size() + decoded_max),
          "the readings make a bounded multiple of the bytes");
    return 0;
}
