#include "rarazuvuv/pharmaml_telecom_scan.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>

namespace velmora::rarazuvuv::detail {
namespace {

// (*LF): only "\n" ends a line, for "^", "$" and ".", whatever the library's build default.
const QRegularExpression& header_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((*LF)^==.*?==\s+(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)(?:\.\d+)?[^\n]*?\b(Request|Response))"
                       R"( XML-body:\s*$)"),
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& start_tag_pattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(<((?:[\w.-]+:)?CSRP_ENVELOPPE)\b)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& end_tag_pattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(</((?:[\w.-]+:)?CSRP_ENVELOPPE)\s*>)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

std::vector<QRegularExpressionMatch> header_matches(const QString& text)
{
    // The pattern is tried only at the start of a short line beginning with "==": on a long line its two lazy
    // scans would be tried from every "==", each to the end of the line. A match may run past its line (its
    // white space takes line feeds); the search goes on after it, as a global match would.
    constexpr auto options = QRegularExpression::AnchorAtOffsetMatchOption
                             | QRegularExpression::DontCheckSubjectStringMatchOption;
    std::vector<QRegularExpressionMatch> headers;
    qsizetype searched_to = 0;
    qsizetype line_start = 0;
    while (line_start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', line_start);
        const qsizetype line_end = feed < 0 ? text.size() : feed;
        if (line_start >= searched_to && line_end - line_start <= MAX_HEADER_LINE
            && QStringView(text).sliced(line_start, line_end - line_start).startsWith(u"==")) {
            auto match = header_pattern().match(text, line_start, QRegularExpression::NormalMatch, options);
            if (match.hasMatch()) {
                searched_to = std::max(match.capturedEnd(0), line_start + 1);
                headers.push_back(std::move(match));
            }
        }
        line_start = line_end + 1;
    }
    return headers;
}

std::optional<TextSpan> first_envelope(QStringView text)
{
    // Every end tag, by qualified name, in order. End tags never overlap: each holds only its name, blanks and ">".
    std::map<QString, std::vector<QRegularExpressionMatch>> ends;
    auto end_tags = end_tag_pattern().globalMatch(text);
    while (end_tags.hasNext()) {
        auto end_tag = end_tags.next();
        ends[end_tag.captured(1)].push_back(std::move(end_tag));
    }
    if (ends.empty()) {
        return std::nullopt;
    }
    // The first start tag that some later end tag of its name closes; the first such end tag closes it.
    auto start_tags = start_tag_pattern().globalMatch(text);
    while (start_tags.hasNext()) {
        const auto start_tag = start_tags.next();
        const auto same_name = ends.find(start_tag.captured(1));
        if (same_name == ends.end()) {
            continue;
        }
        const auto& closing = same_name->second;
        const auto first_after = std::partition_point(closing.begin(), closing.end(), [&](const auto& end_tag) {
            return end_tag.capturedStart(0) < start_tag.capturedEnd(0);
        });
        if (first_after != closing.end()) {
            return TextSpan{start_tag.capturedStart(0), first_after->capturedEnd(0) - start_tag.capturedStart(0)};
        }
        // Nothing after this start closes its name, so nothing after a later start of that name will either.
        ends.erase(same_name);
        if (ends.empty()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace velmora::rarazuvuv::detail
