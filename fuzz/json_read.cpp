// core::parse_json on any text. Properties:
// - it never throws, and a value it gives nests no deeper than MAX_JSON_DEPTH, so that every recursive reader
//   and writer after it stays within a thread's stack;
// - a refusal is told in a fixed text ("<kind> at byte <n>") that quotes nothing of the input;
// - a value read writes back (dump_json, py_value_text) and the written text reads back to the same value.
// An input whose first byte is 0xF0 or above stands for its rest repeated up to sixteen thousand times, so that a
// short input reaches nestings thousands of levels deep.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json_read.h"
#include "core/json_text.h"
#include "core/values.h"
#include "fuzz_support.h"

namespace {

template <class Json>
std::size_t nesting_depth(const Json& root)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

bool is_fixed_error_text(const std::string& text)
{
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
        if (!allowed) {
            return false;
        }
    }
    return !text.empty();
}

std::string input_text(velmora::fuzz::FuzzInput& input)
{
    const std::uint8_t first = input.byte();
    if (first >= 0xF0) {
        const std::size_t times = static_cast<std::size_t>(first - 0xEF) * 1000;
        return velmora::fuzz::repeated(input.rest(), times);
    }
    return std::string(1, static_cast<char>(first)) + std::string(input.rest());
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    if (size == 0) {
        return 0;
    }
    velmora::fuzz::FuzzInput input(data, size);
    const std::string text = input_text(input);

    velmora::core::JsonReadError error;
    const nlohmann::json value = velmora::core::parse_json(text, &error);
    const nlohmann::ordered_json ordered = velmora::core::parse_ordered_json(text);
    check(value.is_discarded() == ordered.is_discarded(), "both readers take the same texts");
    if (velmora::core::nesting_overflow_at(text)) {
        check(value.is_discarded(), "a text nesting deeper than the limit is refused");
    }
    if (value.is_discarded()) {
        check(is_fixed_error_text(velmora::core::json_error_text(error)), "a refusal quotes nothing of the input");
        check(error.byte <= text.size() + 1, "a refusal's position lies within the text");
        return 0;
    }
    check(nesting_depth(value) <= velmora::core::MAX_JSON_DEPTH, "a value read nests within the limit");
    check(nesting_depth(ordered) <= velmora::core::MAX_JSON_DEPTH, "an ordered value read nests within the limit");

    const nlohmann::json copy = value;
    (void)velmora::core::py_value_text(copy);
    const std::string written = velmora::core::dump_json(ordered);
    const nlohmann::ordered_json reread = velmora::core::parse_ordered_json(written);
    check(!reread.is_discarded(), "a value read writes a text that reads back");
    check(reread == ordered, "a value read writes back to the same value");
    check(velmora::core::parse_json(value.dump()) == value, "nlohmann's own text reads back to the same value");
    return 0;
}
