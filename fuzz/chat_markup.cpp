// The light markup of an assistant answer and the lines of its cited sources, as the chat bubble shows them.
// Properties:
// - the answer brings no markup of its own: once the tags the markup adds are taken out (<b>, </b>, <i>, </i>,
//   <br>), no angle bracket is left, and bold and italic tags come in pairs;
// - at most eight source lines, each holding only the tags its layout adds (the number in bold, and a link
//   when the source has an address) with every spliced value escaped;
// - a source link allowed to open is an http or https address.

#include <cstddef>
#include <cstdint>
#include <string>

#include <QString>
#include <QStringList>

#include "core/json_read.h"
#include "fuzz_support.h"
#include "chat/ui/ovela_markup.h"

namespace {

qsizetype count_of(const QString& text, const QString& part)
{
    return text.count(part);
}

QString without(QString text, const QStringList& parts)
{
    for (const QString& part : parts) {
        text.remove(part);
    }
    return text;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    namespace ui = velmora::ui;
    const std::string_view bytes = text_input.text();
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    const QString html = ui::_ovela_render_md(text);
    const QString bare = without(html, {QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<i>"),
                                        QStringLiteral("</i>"), QStringLiteral("<br>")});
    check(!bare.contains(QLatin1Char('<')) && !bare.contains(QLatin1Char('>')), "the answer brings no markup");
    check(count_of(html, QStringLiteral("<b>")) == count_of(html, QStringLiteral("</b>")), "bold tags pair");
    check(count_of(html, QStringLiteral("<i>")) == count_of(html, QStringLiteral("</i>")), "italic tags pair");

    const nlohmann::ordered_json sources = velmora::core::parse_ordered_json(bytes);
    if (sources.is_discarded()) {
        return 0;
    }
    const QString color = QStringLiteral("#1a73e8");
    const QStringList lines = ui::source_lines(sources, color);
    check(lines.size() <= 8, "at most eight source lines");
    for (const QString& line : lines) {
        const bool linked = line.contains(QStringLiteral(" <a href=\""));
        check(line.count(QLatin1Char('<')) == (linked ? 4 : 2), "a source line holds only its own tags");
        if (linked) {
            const qsizetype start = line.indexOf(QStringLiteral("href=\"")) + 6;
            const qsizetype end = line.indexOf(QLatin1Char('"'), start);
            check(end > start && line.mid(end).startsWith(QStringLiteral("\" style=\"color:") + color),
                  "a link's address is escaped");
        }
    }
    if (sources.is_array()) {
        for (const auto& record : sources) {
            if (record.is_object() && record.contains("url") && record["url"].is_string()) {
                const QString url = QString::fromStdString(record["url"].get<std::string>());
                if (ui::source_link_allowed(url)) {
                    check(url.trimmed().startsWith(QStringLiteral("http"), Qt::CaseInsensitive),
                          "an allowed link is an http or https address");
                }
            }
        }
    }
    return 0;
}
