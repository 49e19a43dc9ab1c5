#pragma once

// Greedy word wrapping of ticket texts, counted in code points (one code point is one printed column once the
// text is in code page 850). The rules are those of the twin program's wrapper, which shares our ticket
// layout, so both print the same line breaks:
// - a text holding LF is cut into paragraphs at every line boundary (`split_line_boundaries`);
// - in a paragraph, tabs are expanded to multiples of 8 columns and the six white-space characters
//   TAB LF VT FF CR and space become spaces (`normalize_wrap_spaces`);
// - the paragraph is cut into chunks, runs of spaces and words, words being also cut after some hyphens
//   (`split_wrap_chunks`);
// - chunks fill lines greedily; over-long chunks are broken (`fill_chunks`).
// All functions are pure.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ticket_printer/text.h"

namespace velmora::ticket_printer {

// Whether a code point is white space in the Unicode sense (Python's str.isspace): Qt's separators and
// controls TAB..CR, plus the information separators 1C..1F.
bool is_unicode_space(char32_t c);

// Whether a text is empty once white space (in the Unicode sense) is removed at both ends.
bool is_blank(std::u32string_view text);

// Cuts a text at every line boundary: LF, CR, CR LF, VT, FF, 1C, 1D, 1E, U+0085, U+2028, U+2029. A boundary at
// the very end makes no extra empty line; an empty text gives no line.
std::vector<std::u32string> split_line_boundaries(std::u32string_view text);

// Expands each TAB to the next multiple of `tab_size` columns; the column count restarts after LF and CR.
std::u32string expand_tabs(std::u32string_view text, std::size_t tab_size = 8);

// Tabs expanded, then each of TAB, LF, VT, FF, CR and space replaced by one space. Other Unicode spaces stay.
std::u32string normalize_wrap_spaces(std::u32string_view text);

// Cuts a normalised paragraph into chunks: each run of spaces; each word, a word being also cut just after a
// hyphen preceded by two letters (or letter, hyphen, letter) and followed by a letter, an optional hyphen and a
// letter; and a run of two or more hyphens between a word character (or ! " ' & . , ?) and a word character.
// Word characters are Unicode letters and numbers and the underscore; letters are word characters other than
// decimal digits. Concatenating the chunks gives the paragraph back.
std::vector<std::u32string> split_wrap_chunks(std::u32string_view text);

// Fills chunks into lines of at most `width` code points (width >= 1, else std::invalid_argument):
// chunks go on the current line while it stays within the width; a space chunk that would begin any line but
// the first is dropped; a chunk longer than the width is broken, filling the rest of the current line (cut
// just after the last hyphen within that room when a non-hyphen comes before it); a space chunk ending a line is
// dropped and a line left empty is not produced.
// The whole fill reads and copies each character a bounded number of times, however long a chunk is.
std::vector<std::u32string> fill_chunks(std::vector<std::u32string> chunks, std::size_t width);

// What one fill cost: the characters it read or copied. Lets a caller (or a test) check that the cost grows with
// the text, not with its square.
struct FillWork {
    std::size_t characters = 0;
};
std::vector<std::u32string> fill_chunks(std::vector<std::u32string> chunks, std::size_t width, FillWork& work);

// One paragraph wrapped to `width`: normalised, chunked and filled. May give no line at all.
std::vector<std::u32string> fill_paragraph(std::u32string_view paragraph, std::size_t width);

// A whole text wrapped to `width`: cut into paragraphs at line boundaries only when it holds LF (a text without
// LF is one paragraph, whatever other boundary characters it holds); each paragraph filled, a paragraph giving
// no line giving one empty line.
std::vector<std::u32string> wrap_text(std::u32string_view text, std::size_t width);

} // namespace velmora::ticket_printer
