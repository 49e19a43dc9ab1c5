// The ticket text wrap on any text and width. Properties:
// - no line is wider than asked;
// - nothing but white space is lost or added: the text's other characters come out in their order;
// - the fill reads and copies each character a bounded number of times, so a long text costs in proportion to
//   its length, not to its square.
// The first byte sets the width (1 to 64); when the second byte is 0xF0 or above, the rest stands for itself
// repeated up to sixteen thousand times (200 000 bytes at most), so that short inputs reach texts of tens of
// thousands of characters, where a fill that costs the square of the length would stand out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ticket_printer/text.h"
#include "ticket_printer/text_wrap.h"

namespace {

std::u32string without_spaces(std::u32string_view text)
{
    std::u32string kept;
    for (const char32_t c : text) {
        if (!velmora::ticket_printer::is_unicode_space(c)) {
            kept.push_back(c);
        }
    }
    return kept;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace tp = velmora::ticket_printer;
    velmora::fuzz::FuzzInput input(data, size);
    const std::size_t width = 1 + input.byte() % 64;
    const std::uint8_t length_byte = input.byte();
    const std::size_t times = length_byte >= 0xF0 ? static_cast<std::size_t>(length_byte - 0xEF) * 1000 : 1;
    const std::string utf8 = velmora::fuzz::repeated(input.rest(), times, 200000);
    const std::u32string text = tp::to_code_points(utf8);

    const std::vector<std::u32string> lines = tp::wrap_text(text, width);
    std::u32string joined;
    for (const auto& line : lines) {
        check(line.size() <= width, "no line is wider than asked");
        joined += line;
    }
    check(without_spaces(joined) == without_spaces(text), "only white space is dropped or added");

    for (const auto& paragraph : tp::split_line_boundaries(text)) {
        const std::vector<std::u32string> chunks = tp::split_wrap_chunks(tp::normalize_wrap_spaces(paragraph));
        std::size_t characters = 0;
        for (const auto& chunk : chunks) {
            characters += chunk.size();
        }
        tp::FillWork work;
        const std::vector<std::u32string> filled = tp::fill_chunks(chunks, width, work);
        check(work.characters <= 8 * (characters + chunks.size()) + 8, "the fill's cost grows with the text alone");
        check(filled == tp::fill_paragraph(paragraph, width), "the fill is the paragraph's wrap");
    }
    return 0;
}
