#include "chat/ui/ovela_markup.h"

#include <vector>

#include <QRegularExpression>
#include <QUrl>

#include "core/values.h"

namespace velmora::ui {

namespace {

QString left_stripped(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace()) {
        ++start;
    }
    return line.mid(start);
}

// A source value as trimmed text: a missing key, null and blanks all give "".
QString source_text(const nlohmann::ordered_json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end()) {
        return {};
    }
    return QString::fromStdString(core::py_text_unless_none(*found)).trimmed();
}

QString source_title(const nlohmann::ordered_json& record)
{
    const QString label = source_text(record, "label");
    if (!label.isEmpty()) {
        return label;
    }
    QString author = source_text(record, "who");
    if (author.isEmpty()) {
        author = source_text(record, "origine");
    }
    const QString loc = source_text(record, "loc");
    return loc.isEmpty() ? author : author + QStringLiteral(" \u2014 ") + loc;
}

// The code point that ends just before `end`, a surrogate pair read whole.
char32_t code_point_before(const QString& text, qsizetype end)
{
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(end - 2), last);
    }
    return last.unicode();
}

// The code point that begins at `start`, a surrogate pair read whole.
char32_t code_point_at(const QString& text, qsizetype start)
{
    const QChar first = text.at(start);
    if (first.isHighSurrogate() && start + 1 < text.size() && text.at(start + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text.at(start + 1));
    }
    return first.unicode();
}

// A word character as Unicode-aware patterns read one: letters, digits, marks and connector punctuation ("_").
bool is_word_character(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing
           || category == QChar::Punctuation_Connector;
}

// An asterisk that may open an italic run: after neither an asterisk nor a word character, before a character
// that is not white space.
bool opens_italic(const QString& text, qsizetype at)
{
    if (text.at(at) != QLatin1Char('*') || at + 1 >= text.size() || QChar::isSpace(code_point_at(text, at + 1))) {
        return false;
    }
    if (at == 0) {
        return true;
    }
    const char32_t before = code_point_before(text, at);
    return before != U'*' && !is_word_character(before);
}

// An asterisk that may close an italic run: after a character that is not white space, before no asterisk.
bool closes_italic(const QString& text, qsizetype at)
{
    return text.at(at) == QLatin1Char('*') && at > 0 && !QChar::isSpace(code_point_before(text, at))
           && (at + 1 == text.size() || text.at(at + 1) != QLatin1Char('*'));
}

} // namespace

QString html_escape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QStringLiteral("&amp;"); break;
        case '<': escaped += QStringLiteral("&lt;"); break;
        case '>': escaped += QStringLiteral("&gt;"); break;
        case '"': escaped += QStringLiteral("&quot;"); break;
        case '\'': escaped += QStringLiteral("&#x27;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One pass: whether an asterisk can close does not depend on the opening one, so the closings are found once,
// from the end; once an opening finds no closing after it, no later one can.
QString italic_markup(const QString& text)
{
    const qsizetype size = text.size();
    // next_closing[k]: the first closing asterisk at k or after, `size` when there is none.
    std::vector<qsizetype> next_closing(static_cast<std::size_t>(size) + 2, size);
    for (qsizetype at = size - 1; at >= 0; --at) {
        next_closing[static_cast<std::size_t>(at)] =
            closes_italic(text, at) ? at : next_closing[static_cast<std::size_t>(at) + 1];
    }
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < size; ++at) {
        if (!opens_italic(text, at)) {
            continue;
        }
        const qsizetype closing = next_closing[static_cast<std::size_t>(at) + 2];
        if (closing >= size) {
            break;
        }
        out += QStringView(text).sliced(copied, at - copied);
        out += QStringLiteral("<i>");
        out += QStringView(text).sliced(at + 1, closing - at - 1);
        out += QStringLiteral("</i>");
        copied = closing + 1;
        at = closing;
    }
    if (copied == 0) {
        return text;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

QString breakable_runs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        const bool pair_start = c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        if (c.isSpace()) {
            run = 0;
        } else if (run >= UNBROKEN_RUN_MAX_CHARS && c != QLatin1Char('*') && !out.endsWith(QLatin1Char('*'))) {
            out += QChar(0x200B);
            run = 0;
        }
        out += c;
        if (pair_start) {
            out += text.at(++at);
        }
        run += c.isSpace() ? 0 : 1;
    }
    return out;
}

QString _ovela_render_md(const QString& text)
{
    static const QRegularExpression BOLD(QStringLiteral(R"(\*\*(.+?)\*\*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString html = html_escape(breakable_runs(text));
    html.replace(BOLD, QStringLiteral("<b>\\1</b>"));
    html = italic_markup(html);
    QStringList lines = html.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QString stripped = left_stripped(line);
        if (stripped.startsWith(QStringLiteral("- ")) || stripped.startsWith(QStringLiteral("\u2022 "))
            || stripped.startsWith(QStringLiteral("* "))) {
            line = QStringLiteral("&nbsp;&nbsp;\u2022&nbsp;") + stripped.mid(2);
        }
    }
    return lines.join(QStringLiteral("<br>"));
}

QString source_domain(const QString& url)
{
    const qsizetype slashes = url.indexOf(QStringLiteral("//"));
    QString domain = slashes < 0 ? url : url.mid(slashes + 2);
    const qsizetype path = domain.indexOf(QLatin1Char('/'));
    if (path >= 0) {
        domain.truncate(path);
    }
    return domain.remove(QStringLiteral("www."));
}

QStringList source_lines(const nlohmann::ordered_json& sources, const QString& link_color)
{
    QStringList lines;
    if (!sources.is_array()) {
        return lines;
    }
    const std::size_t count = std::min<std::size_t>(sources.size(), 8);
    for (std::size_t i = 0; i < count; ++i) {
        const nlohmann::ordered_json& record = sources[i];
        if (!record.is_object()) {
            continue;
        }
        const QString title = source_title(record);
        if (title.isEmpty()) {
            continue;
        }
        QString number = source_text(record, "n");
        if (number.isEmpty()) {
            number = QString::number(i + 1);
        }
        QString line = QStringLiteral("<b>[") + html_escape(number) + QStringLiteral("]</b> ")
            + html_escape(breakable_runs(title));
        const QString url = source_text(record, "url");
        if (!url.isEmpty()) {
            line += QStringLiteral(" <a href=\"") + html_escape(url) + QStringLiteral("\" style=\"color:") + link_color
                    + QStringLiteral(";text-decoration:none;\">\u2197 ") + html_escape(source_domain(url))
                    + QStringLiteral("</a>");
        }
        lines.push_back(line);
    }
    return lines;
}

bool source_link_allowed(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
           && !parsed.host().isEmpty();
}

} // namespace velmora::ui
