// core::dump_json under every option on any value read from outside. Properties: the text reads back to the same
// value (keys in the order written, or sorted when asked); with ensure_ascii it holds only ASCII; without an
// indent it stays on one line; values nested past MAX_JSON_DEPTH (built here, never read) are written without
// recursing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/json_read.h"
#include "core/json_text.h"
#include "core/values.h"
#include "fuzz_support.h"

namespace {

velmora::core::JsonTextOptions options_of(velmora::fuzz::FuzzInput& input)
{
    const std::uint8_t shape = input.byte();
    velmora::core::JsonTextOptions options;
    if ((shape & 1U) != 0) {
        options.indent = static_cast<int>(shape >> 5U) - 1;
    }
    options.ensure_ascii = (shape & 2U) == 0;
    options.sort_keys = (shape & 4U) != 0;
    switch ((shape >> 3U) & 3U) {
    case 1:
        options.item_separator = ",";
        options.key_separator = ":";
        break;
    case 2:
        options.item_separator = " ,\t";
        options.key_separator = "\n: ";
        break;
    default:
        break;
    }
    return options;
}

bool is_ascii(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    velmora::fuzz::FuzzInput input(data, size);
    const velmora::core::JsonTextOptions options = options_of(input);
    const std::size_t extra_depth = input.byte();
    const nlohmann::ordered_json value = velmora::core::parse_ordered_json(input.rest());
    if (value.is_discarded()) {
        return 0;
    }

    const std::string text = velmora::core::dump_json(value, options);
    const nlohmann::ordered_json reread = velmora::core::parse_ordered_json(text);
    check(!reread.is_discarded(), "the written text reads back");
    if (options.sort_keys) {
        check(nlohmann::json(reread) == nlohmann::json(value), "the sorted text holds the same value");
    } else {
        check(reread == value, "the written text holds the same value in the same order");
    }
    if (options.ensure_ascii) {
        check(is_ascii(text), "ensure_ascii writes only ASCII");
    }
    if (!options.indent && options.item_separator.find('\n') == std::string::npos &&
        options.key_separator.find('\n') == std::string::npos) {
        check(text.find('\n') == std::string::npos, "a text without indent stays on one line");
    }
    check(velmora::core::parse_ordered_json(velmora::core::dump_json_compact(value)) == value,
          "the compact text holds the same value");

    // A value built in memory may nest past the limit: the writers stop there instead of recursing on.
    nlohmann::ordered_json deep = value;
    for (std::size_t i = 0; i < extra_depth * 8; ++i) {
        nlohmann::ordered_json wrapper = nlohmann::ordered_json::array();
        wrapper.push_back(std::move(deep));
        deep = std::move(wrapper);
    }
    check(!velmora::core::nesting_overflow_at(velmora::core::dump_json(deep, options)),
          "the writer never nests past the limit");
    (void)velmora::core::py_value_text(deep);
    return 0;
}
