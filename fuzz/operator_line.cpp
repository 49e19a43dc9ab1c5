// One line of RarAzuvuv's integration log read into an operator event and applied. Properties: reading and
// applying never fail; only a line holding the "setOperator" command gives an event; applying a login stores its
// two values as given, a logout clears both; the code handed to reports is a positive whole number.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_support.h"
#include "counter/logwatch/integration_log_watcher.h"
#include "counter/model/current_operator.h"

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace counter = velmora::counter;
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto event = counter::parse_operator_from_line(line);
    if (event) {
        check(velmora::fuzz::contains(line, "setOperator"), "only an operator command gives an event");
    }

    counter::CurrentOperatorHolder holder;
    holder.set_current_operator(nlohmann::json(12), nlohmann::json("seed"));
    counter::process_operator_line(line, holder);
    const counter::CurrentOperator now = holder.get_current_operator();
    if (!event) {
        check(now == counter::CurrentOperator{.code = nlohmann::json(12), .wpl_id = nlohmann::json("seed")},
              "a line without an event changes nothing");
    } else if (std::holds_alternative<counter::OperatorLogout>(*event)) {
        check(!now.code && !now.wpl_id, "a logout clears the operator");
    } else {
        const auto& login = std::get<counter::OperatorLogin>(*event);
        const bool null_code = login.code && login.code->is_string() && login.code->get<std::string>() == "__null__";
        if (null_code) {
            check(!now.code && !now.wpl_id, "a login with the null code clears the operator");
        } else {
            check(now.code == login.code && now.wpl_id == login.wpl_id, "a login stores its values as given");
        }
    }
    if (const auto code = counter::operator_code_for_reports(now.code)) {
        check(*code > 0, "a reported code is positive");
    }
    return 0;
}
