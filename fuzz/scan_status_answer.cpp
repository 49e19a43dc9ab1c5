// A status answer of the prescription-scan server as the results poller reads it, and the result answer it hands
// on. Properties:
// - the counter feature is switched off only by a `comptoir_enabled` that is exactly false in the answer;
// - the state is the answer's own `status` text, or empty;
// - the server's error reaches the log only for the state "error", on one line of at most the log cut's bytes
//   (then the cut's "… (N octets)"), and is the start of what the server sent;
// - a result is handed on only when it is an object whose `produits` is a list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "fuzz_support.h"
#include "log_cut_checks.h"
#include "trevalix/results_poller.h"

namespace {

using nlohmann::json;
using velmora::fuzz::check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const json answer = velmora::core::parse_json(text_input.text());

    const velmora::trevalix::StatusAnswer read = velmora::trevalix::read_status_answer(answer);

    const bool object = answer.is_object();
    check(!read.switched_off || (object && answer.contains("comptoir_enabled") && answer["comptoir_enabled"] == false),
          "only an explicit false switches the feature off");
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
