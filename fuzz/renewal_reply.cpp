// A reply of the renewal service as the counter reads it (status, then body), and the text the counter shows for
// its error. Properties:
// - a success is a 200 whose body is a JSON object with `ok` true, and its record is that object, nothing added;
// - a failure's key is "http_<status>", or the start of the service's own `error` on one line: it holds no control
//   character and at most the log cut's bytes (then the cut's "… (N octets)");
// - the text shown for any key is one line of bounded size.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/http_message.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "log_cut_checks.h"
#include "renewal/comptoir.h"
#include "renewal/messages.h"

namespace {

using nlohmann::json;
using velmora::fuzz::check;

constexpr long STATUSES[] = {200, 201, 302, 400, 401, 403, 404, 429, 500, 503};

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const long status = STATUSES[input.byte() % std::size(STATUSES)];
    velmora::core::HttpResponse answer;
    answer.status = status;
    answer.body = std::string(input.rest());
    const auto body = answer.json();

    const velmora::renewal::Resultat read = velmora::renewal::lire_reponse(status, body);

    if (read.data) {
        check(status == 200 && body && body->is_object() && body->value("ok", json()) == true,
              "a success is a 200 whose object says ok");
        check(*read.data == *body, "a success's record is the answer's object, nothing added");
        check(read.erreur.empty(), "a success has no error key");
        return 0;
    }
    check(!read.erreur.empty(), "a failure has a key");
    if (read.erreur != "http_" + std::to_string(status)) {
        const std::string served = body && body->is_object() ? velmora::core::py_text_if_truthy(*body, "error") : "";
        check(!served.empty(), "a key other than the status comes from the answer's error");
        velmora::fuzz::check_cut(read.erreur, served, "the key is the served error after the cut");
    }
    const std::string shown = velmora::renewal::message(read.erreur);
    check(!velmora::fuzz::holds_a_control_character(shown), "the text shown is one line");
    check(shown.size() <= 200, "the text shown is bounded");
    return 0;
}
