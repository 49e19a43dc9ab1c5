// A served on/off switch read from any JSON value, and from any text as a served text. Properties:
// - no value throws, nested members included;
// - the plain and the ordered JSON values read the same;
// - a boolean reads as itself, a number as whether it is zero, null as off, a list or an object as whether it
//   holds anything;
// - a text reads the same whatever the case of its ASCII letters and with blanks (spaces, tabs, no-break
//   spaces) around it; "true" and "false" in any case read as the booleans they spell.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"

namespace {

using velmora::fuzz::check;
namespace core = velmora::core;

// `text` with the case of its ASCII letters flipped where the mask's bits (repeated) say so.
std::string case_flipped(std::string_view text, std::uint8_t mask)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if ((mask >> (i % 8) & 1U) == 0) {
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            out[i] = core::ascii_upper(std::string_view(&c, 1)).front();
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = core::ascii_lower(std::string_view(&c, 1)).front();
        }
    }
    return out;
}

bool own_truth(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case nlohmann::json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case nlohmann::json::value_t::number_float:
        return value.get<double>() != 0.0;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        return !value.empty();
    default:
        return false;
    }
}

void check_value(const nlohmann::json& value, int depth = 0)
{
    const bool read = core::switch_value(value);
    check(read == core::switch_value(nlohmann::ordered_json(value)), "the plain and the ordered values read the same");
    if (!value.is_string()) {
        check(read == own_truth(value), "a value other than a text reads as its own truth");
    }
    if (depth < 4 && value.is_structured()) {
        for (const auto& member : value) {
            check_value(member, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::FuzzInput input(data, size);
    const std::uint8_t mask = input.byte();
    const std::string text(input.rest());

    const bool read = core::switch_value(nlohmann::json(text));
    check(core::switch_value(nlohmann::json(case_flipped(text, mask))) == read,
          "a text reads the same whatever the case of its ASCII letters");
    check(core::switch_value(nlohmann::json(" \t\xC2\xA0 " + text + " \xE2\x80\xAF\t")) == read,
          "a text reads the same with blanks around it");
    check(core::switch_value(nlohmann::json(case_flipped("true", mask)))
              && !core::switch_value(nlohmann::json(case_flipped("false", mask))),
          "true and false read as the booleans they spell");

    const nlohmann::json value = core::parse_json(text);
    if (!value.is_discarded()) {
        check_value(value);
    }
    return 0;
}
