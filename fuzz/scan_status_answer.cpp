// A status answer of the prescription-scan server as the results poller reads it, and the result answer it hands
// on. Properties:
// - the counter feature is switched off exactly when `comptoir_enabled` is false, or the text "false" in any case
//   once blanks around it are trimmed; every other value (0, "", "non", null, a list...) leaves it on;
// - the state is the answer's own `status` text, or empty;
// - the server's error reaches the log only for the state "error", on one line of at most the log cut's bytes
//   (then the cut's "… (N octets)"), and is the start of what the server sent;
// - a result is handed on only when it is an object whose `produits` is a list.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "core/unicode_text.h"
#include "fuzz_support.h"
#include "log_cut_checks.h"
#include "trevalix/results_poller.h"

namespace {

using nlohmann::json;
using velmora::fuzz::check;

// The switch's reading spelled again: JSON false, or a text that is "false" once trimmed as the server's Python
// trims (core's trim, fuzzed with the texts) and folded to lower case.
bool says_off(const json& answer)
{
    if (!answer.is_object()) {
        return false;
    }
    const auto value = answer.find("comptoir_enabled");
    if (value == answer.end()) {
        return false;
    }
    if (value->is_boolean()) {
        return !value->get<bool>();
    }
    if (!value->is_string()) {
        return false;
    }
    std::string text = velmora::core::python_trimmed_utf8(value->get<std::string>());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return text == "false";
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const json answer = velmora::core::parse_json(text_input.text());

    const velmora::trevalix::StatusAnswer read = velmora::trevalix::read_status_answer(answer);

    const bool object = answer.is_object();
    check(read.switched_off == says_off(answer), "only false, or the text \"false\", switches the feature off");
    check(read.state.empty()
              || (object && answer.contains("status") && answer["status"].is_string()
                  && answer["status"].get<std::string>() == read.state),
          "the state is the answer's own status");
    check(read.state == "error" || read.error_for_log.empty(), "an error is logged for the state error only");
    if (read.state == "error") {
        const auto error = answer.find("error");
        const std::string served = error == answer.end() ? std::string("None")
                                   : error->is_string()  ? error->get<std::string>()
                                                         : error->dump();
        velmora::fuzz::check_cut(read.error_for_log, served, "the logged error is the server's after the cut");
    }
    if (velmora::trevalix::usable_result(answer)) {
        check(object && answer["produits"].is_array(), "a result handed on holds a list of products");
    }
    return 0;
}
