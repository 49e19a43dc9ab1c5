// The main server's answer to an assistant question, read as the chat reads it, then kept in the conversation.
// Properties:
// - an answer is taken only from a status below 400 whose `status` is "success"; its text is the served
//   `answer` (past OVELA_ANSWER_MAX_BYTES, its first whole characters and the cut mark), its sources the served
//   list (or none) and its exchange id the served one (or null);
// - a failure shows the served `message`, "Erreur serveur (<status>)" or the fixed text of an unusable body,
//   and the reason it logs quotes nothing of the body;
// - the answer kept in the conversation is the answer cut before its sources: a beginning of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/http_message.h"
#include "core/json_read.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "chat/ovela_calls.h"
#include "chat/ovela_history.h"

namespace {

using nlohmann::ordered_json;
namespace chat = velmora::chat;

bool is_fixed_reason(const std::string& reason)
{
    if (reason == "answer is not a JSON object") {
        return true;
    }
    if (!reason.starts_with("answer is not JSON: ")) {
        return false;
    }
    for (const char c : reason.substr(20)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')) {
            return false;
        }
    }
    return true;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    velmora::core::HttpResponse response;
    response.status = static_cast<long>(100 + input.number(499));
    response.body = std::string(input.rest());

    const chat::OvelaOutcome outcome = chat::read_ovela_answer(response);
    const ordered_json data =
        response.body.empty() ? ordered_json::object() : velmora::core::parse_ordered_json(response.body);
    const bool usable = data.is_object();
    const bool success = usable && response.status < 400 && velmora::core::member_or_null(data, "status") == "success";

    if (const auto* failure = std::get_if<chat::OvelaFailure>(&outcome)) {
        check(!success, "a successful answer is taken");
        if (!usable) {
            check(failure->message == chat::OVELA_UNAVAILABLE_MESSAGE, "an unusable body shows the fixed text");
            check(failure->log_reason && is_fixed_reason(*failure->log_reason), "the reason quotes nothing of the body");
            return 0;
        }
        const std::string served = velmora::core::py_text_if_truthy(data, "message");
        check(failure->message == (served.empty() ? chat::server_error_text(response.status) : served),
              "a failure shows the served message or the status");
        return 0;
    }
    const auto& answer = std::get<chat::OvelaAnswer>(outcome);
    check(success, "only a successful answer is taken");
    const std::string served = velmora::core::py_text_if_truthy(data, "answer");
    const std::string shown = served.size() <= chat::OVELA_ANSWER_MAX_BYTES
                                  ? served
                                  : std::string(velmora::core::utf8_prefix(served, chat::OVELA_ANSWER_MAX_BYTES))
                                        + chat::OVELA_CUT_MARK;
    check(answer.answer == shown, "the text is the served answer, cut with its mark past the bound");
    const ordered_json& sources = velmora::core::member_or_null(data, "sources");
    check(answer.sources == (sources.is_array() ? sources : ordered_json::array()), "the sources are the served list");
    const auto exchange = data.find("exchange_id");
    check(answer.exchange_id == (exchange == data.end() ? ordered_json() : *exchange),
          "the exchange id is the served one");

    const std::string kept = chat::answer_without_sources(answer.answer);
    check(answer.answer.starts_with(kept), "the answer kept is a beginning of the answer");
    chat::OvelaHistory history;
    history.add_question("question");
    history.add_answer(kept);
    check(history.turns().size() == 2, "the conversation holds the question and its answer");
    return 0;
}
