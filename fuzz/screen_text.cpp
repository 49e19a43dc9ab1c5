// The screen reading's name key and edit distance on any texts. Properties:
// - a key holds only A to Z and single inner blanks, and the key of a key is itself;
// - the distance is a metric within its bounds: zero from a text to itself, symmetric, at least the difference
//   of the lengths and at most the longer length, and within the triangle inequality.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QList>
#include <QString>

#include "fuzz_support.h"
#include "rarazuvuv/ecran_text.h"

namespace {

bool is_key(const std::string& key)
{
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == ' ') {
            if (i == 0 || i + 1 == key.size() || key[i + 1] == ' ') {
                return false;
            }
        } else if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

int code_points(std::string_view text)
{
    return static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4().size());
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    using velmora::rarazuvuv::ecart;
    using velmora::rarazuvuv::normaliser;
    velmora::fuzz::FuzzInput input(data, size);
    const std::string_view a = input.field();
    const std::string_view b = input.field();
    const std::string_view c = input.rest().substr(0, 256);

    const std::string key = normaliser(a);
    check(is_key(key), "a key holds only A-Z and single inner blanks");
    check(normaliser(key) == key, "the key of a key is itself");
    check(normaliser(std::nullopt).empty(), "nothing gives the empty key");

    const std::string_view short_a = a.substr(0, 256);
    const std::string_view short_b = b.substr(0, 256);
    const int ab = ecart(short_a, short_b);
    const int la = code_points(short_a);
    const int lb = code_points(short_b);
    check(ecart(short_a, short_a) == 0, "a text is at distance 0 from itself");
    check(ab == ecart(short_b, short_a), "the distance is symmetric");
    check(ab >= std::abs(la - lb) && ab <= std::max(la, lb), "the distance lies between the length gap and the longer length");
    check(ab <= ecart(short_a, c) + ecart(c, short_b), "the distance keeps the triangle inequality");
    check(ecart(std::nullopt, short_b) == lb, "nothing counts as the empty text");
    return 0;
}
