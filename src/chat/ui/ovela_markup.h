#pragma once

// The light markup of chat answers turned into Qt rich text, and the lines of an answer's cited sources. The
// answer is HTML-escaped first, so it can bring no markup of its own: only the tags added here appear. Pure
// functions, callable from any thread.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace velmora::ui {

// The most characters of a run without white space that an answer shows unbroken: a bubble's line holds about
// forty, and a longer run (a served URL, a name of 5,000 letters) would run past the bubble's edge, clipped.
inline constexpr int UNBROKEN_RUN_MAX_CHARS = 30;

// `text` with a zero-width space (U+200B, a line-break opportunity that shows nothing) after every
// UNBROKEN_RUN_MAX_CHARS characters of a longer run without white space, so that the run wraps anywhere. A
// surrogate pair is never split, and no break is put next to an asterisk (the markup below reads asterisks).
// What is copied out of the bubble leaves them out again (clean_copy.h).
QString breakable_runs(const QString& text);

// The runs of the text made breakable (breakable_runs), escaped (& < > " ' ), then **bold**, *italic* (an asterisk
// opens only after neither an asterisk nor a word character and before a non-space), "- ", "• " or "* " list items
// flattened to "&nbsp;&nbsp;•&nbsp;", lines joined with "<br>".
QString _ovela_render_md(const QString& text);

// Each "*text*" run of `text` made "<i>text</i>", in time linear in the text's length: an asterisk opens after
// neither an asterisk nor a word character (Unicode letters, digits, marks, "_") and before a character that is
// not white space; it pairs with the first asterisk at least two places after it that follows a character that
// is not white space and is not followed by an asterisk. The text is taken as it is (no escaping).
QString italic_markup(const QString& text);

// Python's html.escape with quotes: & < > " and ' as &#x27;.
QString html_escape(const QString& text);

// The shown domain of a source link: after the first "//" (the whole link without one), up to the first "/",
// every "www." removed.
QString source_domain(const QString& url);

// The rich-text lines of the first eight sources that have a title: "<b>[n]</b> title" (its runs breakable),
// then a link to the source's domain when it has a URL; every spliced value escaped. `link_color` colours the links. A
// list that is not an array, or records that are not objects, give no line.
QStringList source_lines(const nlohmann::ordered_json& sources, const QString& link_color);

// Whether a source link may be opened: an http or https address.
bool source_link_allowed(const QString& url);

} // namespace velmora::ui
