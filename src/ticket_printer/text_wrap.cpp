#include "ticket_printer/text_wrap.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <QChar>
#include <QString>

namespace velmora::ticket_printer {

namespace {

constexpr char32_t SPACE = U' ';
constexpr char32_t HYPHEN = U'-';

bool is_wrap_space(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == SPACE;
}

bool is_line_boundary(char32_t c) {
    switch (c) {
    case U'\n': case U'\r': case U'\v': case U'\f':
    case 0x1C: case 0x1D: case 0x1E: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool is_word_char(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

bool is_letter(char32_t c) {
    return is_word_char(c) && !QChar::isDigit(c);
}

// A character after which a run of hyphens stands as a dash of its own.
bool is_word_or_punct(char32_t c) {
    switch (c) {
    case U'!': case U'"': case U'\'': case U'&': case U'.': case U',': case U'?':
        return true;
    default:
        return is_word_char(c);
    }
}

// Reads the text around a position without bounds worries: outside the text is no character.
class Cursor {
public:
    explicit Cursor(std::u32string_view text) : text_(text) {}

    std::size_t size() const { return text_.size(); }
    bool at(std::ptrdiff_t i, bool (*pred)(char32_t)) const {
        return i >= 0 && static_cast<std::size_t>(i) < text_.size() && pred(text_[static_cast<std::size_t>(i)]);
    }
    bool is(std::ptrdiff_t i, char32_t c) const {
        return i >= 0 && static_cast<std::size_t>(i) < text_.size() && text_[static_cast<std::size_t>(i)] == c;
    }
    // End of the run of hyphens starting at i.
    std::ptrdiff_t hyphens_end(std::ptrdiff_t i) const {
        while (is(i, HYPHEN)) {
            ++i;
        }
        return i;
    }
    // Two or more hyphens from i, followed by a word character.
    bool dash_then_word(std::ptrdiff_t i) const {
        const std::ptrdiff_t end = hyphens_end(i);
        return end - i >= 2 && at(end, is_word_char);
    }

private:
    std::u32string_view text_;
};

// A word may be cut just after the hyphen at k: letter letter hyphen or letter hyphen letter hyphen before the
// cut, letter [hyphen] letter after it.
bool hyphen_cut_after(const Cursor& s, std::ptrdiff_t k) {
    if (!s.is(k, HYPHEN)) {
        return false;
    }
    const bool before = (s.at(k - 2, is_letter) && s.at(k - 1, is_letter)) ||
                        (s.at(k - 3, is_letter) && s.is(k - 2, HYPHEN) && s.at(k - 1, is_letter));
    const bool after = s.at(k + 1, is_letter) &&
                       (s.at(k + 2, is_letter) || (s.is(k + 2, HYPHEN) && s.at(k + 3, is_letter)));
    return before && after;
}

// End of the word chunk starting at i (s[i] is not a space): the shortest stretch of non-space characters that
// ends after a cutting hyphen, before a space or the end, or before a dash that follows a word character.
std::ptrdiff_t word_chunk_end(const Cursor& s, std::ptrdiff_t i) {
    const auto n = static_cast<std::ptrdiff_t>(s.size());
    for (std::ptrdiff_t k = i + 1;; ++k) {
        if (hyphen_cut_after(s, k)) {
            return k + 1;
        }
        if (k == n || s.is(k, SPACE)) {
            return k;
        }
        if (s.at(k - 1, is_word_or_punct) && s.dash_then_word(k)) {
            return k;
        }
    }
}

} // namespace

bool is_unicode_space(char32_t c) {
    return QChar::isSpace(c) || (c >= 0x1C && c <= 0x1F);
}

bool is_blank(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), is_unicode_space);
}

std::vector<std::u32string> split_line_boundaries(std::u32string_view text) {
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_line_boundary(text[i])) {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        const bool crlf = text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n';
        i += crlf ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

std::u32string expand_tabs(std::u32string_view text, std::size_t tab_size) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t column = 0;
    for (const char32_t c : text) {
        if (c == U'\t') {
            if (tab_size > 0) {
                const std::size_t pad = tab_size - column % tab_size;
                out.append(pad, SPACE);
                column += pad;
            }
        } else {
            out.push_back(c);
            column = (c == U'\n' || c == U'\r') ? 0 : column + 1;
        }
    }
    return out;
}

std::u32string normalize_wrap_spaces(std::u32string_view text) {
    std::u32string out = expand_tabs(text);
    std::replace_if(out.begin(), out.end(), is_wrap_space, SPACE);
    return out;
}

std::vector<std::u32string> split_wrap_chunks(std::u32string_view text) {
    const Cursor s(text);
    const auto n = static_cast<std::ptrdiff_t>(text.size());
    std::vector<std::u32string> chunks;
    std::ptrdiff_t i = 0;
    while (i < n) {
        std::ptrdiff_t end = i;
        if (s.is(i, SPACE)) {
            while (s.is(end, SPACE)) {
                ++end;
            }
        } else if (s.is(i, HYPHEN) && s.at(i - 1, is_word_or_punct) && s.dash_then_word(i)) {
            end = s.hyphens_end(i);
        } else {
            end = word_chunk_end(s, i);
        }
        chunks.emplace_back(text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i)));
        i = end;
    }
    return chunks;
}

std::vector<std::u32string> fill_chunks(std::vector<std::u32string> chunks, std::size_t width) {
    FillWork work;
    return fill_chunks(std::move(chunks), width, work);
}

std::vector<std::u32string> fill_chunks(std::vector<std::u32string> chunks, std::size_t width, FillWork& work) {
    if (width < 1) {
        throw std::invalid_argument("wrap width must be at least 1");
    }
    // The chunks stay where they are: the fill walks them with the index of the next chunk and how much of its
    // front is already placed, so an over-long chunk is never copied or shifted as its lines are taken.
    std::size_t next = 0;
    std::size_t placed = 0;
    // End of the last character of chunks[next] that is not white space, once looked for; NOT_LOOKED before.
    // (A plain index rather than an optional one: the optimiser then sees it always set where it is read.)
    constexpr std::size_t NOT_LOOKED = std::u32string::npos;
    std::size_t solid_end = NOT_LOOKED;

    const auto rest = [&] { return std::u32string_view(chunks[next]).substr(placed); };
    const auto take_whole = [&] {
        ++next;
        placed = 0;
        solid_end = NOT_LOOKED;
    };
    const auto rest_is_blank = [&] {
        if (solid_end == NOT_LOOKED) {
            const std::u32string& chunk = chunks[next];
            std::size_t end = chunk.size();
            while (end > 0 && is_unicode_space(chunk[end - 1])) {
                --end;
            }
            work.characters += chunk.size() - end + 1;
            solid_end = end;
        }
        return solid_end <= placed;
    };

    std::vector<std::u32string> lines;
    while (next < chunks.size()) {
        std::vector<std::u32string_view> line;
        std::size_t length = 0;

        if (!lines.empty() && rest_is_blank()) {
            take_whole();
        }
        while (next < chunks.size() && length + rest().size() <= width) {
            length += rest().size();
            line.push_back(rest());
            take_whole();
        }
        if (next < chunks.size() && rest().size() > width) {
            // Break the over-long chunk: fill the rest of this line, after the last hyphen that fits when a
            // non-hyphen comes before it.
            const std::u32string_view chunk = rest();
            const std::size_t room = width - length;
            std::size_t end = room;
            if (room > 0) {
                const std::size_t hyphen = chunk.rfind(HYPHEN, room - 1);
                work.characters += hyphen == std::u32string_view::npos ? room : room - hyphen;
                if (hyphen != std::u32string_view::npos && hyphen > 0) {
                    const auto before = chunk.substr(0, hyphen);
                    const auto solid =
                        std::find_if(before.begin(), before.end(), [](char32_t c) { return c != HYPHEN; });
                    work.characters += static_cast<std::size_t>(solid - before.begin()) + 1;
                    if (solid != before.end()) {
                        end = hyphen + 1;
                    }
                }
            }
            line.push_back(chunk.substr(0, end));
            placed += end;
        }
        if (!line.empty()) {
            work.characters += line.back().size();
            if (is_blank(line.back())) {
                line.pop_back();
            }
        }
        if (!line.empty()) {
            std::u32string text;
            for (const auto piece : line) {
                text += piece;
            }
            work.characters += text.size();
            lines.push_back(std::move(text));
        }
    }
    return lines;
}

std::vector<std::u32string> fill_paragraph(std::u32string_view paragraph, std::size_t width) {
    return fill_chunks(split_wrap_chunks(normalize_wrap_spaces(paragraph)), width);
}

std::vector<std::u32string> wrap_text(std::u32string_view text, std::size_t width) {
    std::vector<std::u32string> paragraphs;
    if (text.find(U'\n') != std::u32string_view::npos) {
        paragraphs = split_line_boundaries(text);
    } else {
        paragraphs.emplace_back(text);
    }
    std::vector<std::u32string> lines;
    for (const auto& paragraph : paragraphs) {
        auto filled = fill_paragraph(paragraph, width);
        if (filled.empty()) {
            lines.emplace_back();
        }
        std::move(filled.begin(), filled.end(), std::back_inserter(lines));
    }
    return lines;
}

} // namespace velmora::ticket_printer
