#include "ui/chat/ovela_markup.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/values.h"

namespace velmora::ui {

namespace ovela_markup_detail {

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

} // namespace ovela_markup_detail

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

QString _ovela_render_md(const QString& text)
{
    static const QRegularExpression BOLD(QStringLiteral(R"(\*\*(.+?)\*\*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ITALIC(QStringLiteral(R"((?<![\*\w])\*(?!\s)(.+?)(?<!\s)\*(?!\*))"),
                                           QRegularExpression::DotMatchesEverythingOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    QString html = html_escape(text);
    html.replace(BOLD, QStringLiteral("<b>\\1</b>"));
    html.replace(ITALIC, QStringLiteral("<i>\\1</i>"));
    QStringList lines = html.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QString stripped = ovela_markup_detail::left_stripped(line);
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
    using namespace ovela_markup_detail;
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
        QString line = QStringLiteral("<b>[") + html_escape(number) + QStringLiteral("]</b> ") + html_escape(title);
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
