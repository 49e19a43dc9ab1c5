// One clear line of the health-data replay queue. Properties: reading never fails; a record read writes back to a
// line that reads back to the same record (its motif cut to HDS_MOTIF_MAX_CHARS); the helpers that pick the lines
// of a replay keep their limits and only give lines of the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QString>

#include "fuzz_support.h"
#include "counter/hds/hds_queue.h"

namespace {

bool is_valid_utf8(std::string_view text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8().toStdString() == text && !decoded.contains(QChar::ReplacementCharacter);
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
    const std::size_t limit = input.byte() % 8;
    const std::string_view text = input.rest();

    if (const auto record = counter::parse_queue_line(text)) {
        const std::string line = counter::queue_line_text(*record);
        check(line.find('\n') == std::string::npos, "a queue line is one line");
        const auto reread = counter::parse_queue_line(line);
        check(reread.has_value(), "a written line reads back");
        check(reread->url == record->url && reread->payload == record->payload && reread->ts == record->ts,
              "a written line holds the same record");
        check(reread->motif == counter::first_chars(record->motif, counter::HDS_MOTIF_MAX_CHARS),
              "a written line holds the motif cut to its limit");
    }

    if (is_valid_utf8(text)) {
        // Motifs come from JSON texts, always valid UTF-8.
        const std::string first = counter::first_chars(text, limit);
        const qsizetype kept = QString::fromStdString(first).toUcs4().size();
        check(text.starts_with(first), "first_chars keeps the text's beginning");
        check(kept == std::min(static_cast<qsizetype>(limit), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4().size()),
              "first_chars keeps the characters asked");
    }
    const std::vector<std::string> lines = counter::newest_lines(text, limit);
    check(lines.size() <= limit, "newest_lines keeps at most the lines asked");
    for (const auto& line : lines) {
        check(velmora::fuzz::contains(text, line), "newest_lines gives lines of the text");
        check(line.find_first_not_of(" \t\r\n\f\v") != std::string::npos, "newest_lines skips blank lines");
    }
    return 0;
}
