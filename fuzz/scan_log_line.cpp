// One line of RarAzuvuv's scan log read into a box. Properties: reading never fails; a box's code is 1 to 10
// digits and its label a part of the line (bytes that are not UTF-8 read as U+FFFD), both found as such in it;
// its quantity is not negative.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "fuzz_support.h"
#include "counter/logwatch/zevevidaz_thread.h"

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    using velmora::fuzz::contains;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto box = velmora::counter::extract_cip7_from_line(line);
    if (!box) {
        return 0;
    }
    check(!box->code.empty() && box->code.size() <= 10, "a code is 1 to 10 characters");
    for (const char c : box->code) {
        check(c >= '0' && c <= '9', "a code is digits");
    }
    check(contains(line, box->code), "the code is found in the line");
    const std::string decoded = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).toStdString();
    check(contains(decoded, box->label), "the label is a part of the line");
    check(box->quantity >= 0, "a quantity is not negative");
    return 0;
}
