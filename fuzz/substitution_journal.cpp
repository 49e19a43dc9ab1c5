// The substitution notice journal read from any bytes. Properties: reading never fails nor throws; a damaged file
// gives nothing of its content and one of the reader's own refusals, which quote nothing of it; a journal read
// keeps at most the events asked for, each with a uid, and writes back to a text that reads back to the same
// journal.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "counter/substitution/substitution_journal_file.h"

namespace {

// The reader's refusals: fixed texts, the type names of values that cannot stand where they were found, and the
// parser's own fault for a text that is not JSON (its kind and byte position, never the text).
std::set<std::string> fixed_refusals()
{
    std::set<std::string> refusals{"marque d'ordre des octets UTF-8 en tête", "\"dropped\" n'est pas un entier",
                                   "\"last_flush\" n'est pas un nombre"};
    for (const char* type : {"array", "string", "number", "boolean"}) {
        refusals.insert(std::string("le document est un ") + type + ", pas un objet");
    }
    for (const char* type : {"number", "boolean"}) {
        refusals.insert(std::string("\"pending\" est un ") + type);
    }
    for (const char* type : {"array", "object"}) {
        refusals.insert(std::string("un \"uid\" est un ") + type);
    }
    return refusals;
}

bool is_reader_refusal(const std::string& reason, std::string_view bytes)
{
    static const std::set<std::string> refusals = fixed_refusals();
    if (refusals.count(reason) == 1) {
        return true;
    }
    velmora::core::JsonReadError parse_error;
    if (!velmora::core::parse_ordered_json(bytes, &parse_error).is_discarded()) {
        return false;
    }
    return reason == "JSON invalide : " + velmora::core::json_error_text(parse_error);
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace counter = velmora::counter;
    velmora::fuzz::FuzzInput input(data, size);
    const std::size_t max_pending = input.byte() % 8;
    const std::string_view bytes = input.rest();

    const counter::SubstitutionJournalReading reading = counter::read_substitution_journal(bytes, max_pending);
    if (reading.error) {
        check(reading.contents.pending.empty() && reading.contents.dropped == 0 && reading.contents.last_flush == 0.0,
              "a damaged file gives nothing of its content");
        check(is_reader_refusal(*reading.error, bytes), "a refusal is one of the reader's own texts");
        return 0;
    }
    check(reading.contents.pending.size() <= max_pending, "at most the events asked for are kept");
    for (const auto& event : reading.contents.pending) {
        check(event.is_object() && velmora::core::truthy(velmora::core::member_or_null(event, "uid")),
              "every event kept has a uid");
    }
    const std::string text = counter::substitution_journal_text(reading.contents);
    const counter::SubstitutionJournalReading reread = counter::read_substitution_journal(text, max_pending);
    check(!reread.error, "a written journal reads back");
    check(reread.contents.pending == reading.contents.pending && reread.contents.dropped == reading.contents.dropped &&
              reread.contents.last_flush == reading.contents.last_flush,
          "a written journal gives the same content");
    return 0;
}
