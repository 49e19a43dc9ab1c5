// The substitution notice journal read from any bytes. Properties: reading never fails nor throws; a damaged file
// gives nothing of its content and a reason that quotes nothing of it; a journal read keeps at most the events
// asked for, each with a uid, and writes back to a text that reads back to the same journal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/values.h"
#include "fuzz_support.h"
#include "main/substitution/substitution_journal_file.h"

namespace {

bool quotes_nothing(const std::string& reason)
{
    for (const char c : reason) {
        const auto b = static_cast<unsigned char>(c);
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                             c == '-' || c == ':' || c == ',' || c == '\'' || c == '"' || b >= 0x80;
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using velmora::fuzz::check;
    namespace counter = velmora::counter;
    velmora::fuzz::FuzzInput input(data, size);
    const std::size_t max_pending = input.byte() % 8;
    const std::string_view bytes = input.rest();

    const counter::SubstitutionJournalReading reading = counter::read_substitution_journal(bytes, max_pending);
    if (reading.error) {
        check(reading.contents.pending.empty() && reading.contents.dropped == 0 && reading.contents.last_flush == 0.0,
              "a damaged file gives nothing of its content");
        check(quotes_nothing(*reading.error), "a refusal quotes nothing of the file");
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
