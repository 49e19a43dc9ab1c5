#include "core/unicode_text.h"

#include <unicode/uchar.h>

#include "core/text_cap.h"

namespace velmora::core {

namespace {

bool shows_nothing(char32_t c)
{
    const auto point = static_cast<UChar32>(c);
    return u_isUWhiteSpace(point) || (c >= 0x1C && c <= 0x1F) || u_charType(point) == U_FORMAT_CHAR
        || u_hasBinaryProperty(point, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

} // namespace

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool is_python_space(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x1C && u <= 0x1F);
}

bool is_line_break(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\x1c':
    case u'\x1d':
    case u'\x1e':
    case u'\x85':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

QString python_trimmed(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && is_python_space(text[first])) {
        ++first;
    }
    while (last > first && is_python_space(text[last - 1])) {
        --last;
    }
    return text.mid(first, last - first);
}

std::string python_trimmed_utf8(std::string_view text)
{
    return python_trimmed(qstring(text)).toStdString();
}

std::string visibly_trimmed_utf8(std::string_view text)
{
    const std::u32string points = qstring(text).toStdU32String();
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && shows_nothing(points[first])) {
        ++first;
    }
    while (last > first && shows_nothing(points[last - 1])) {
        --last;
    }
    return QString::fromStdU32String(points.substr(first, last - first)).toStdString();
}

std::string qt_trimmed_utf8(std::string_view text)
{
    return qstring(text).trimmed().toStdString();
}

bool is_bidi_control(QChar c)
{
    return is_bidi_control(static_cast<char32_t>(c.unicode()));
}

QString printable_text(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t') {
            kept.append(QChar(u' '));
        } else if (u == u'\n' || !(u < 0x20 || (u >= 0x7F && u <= 0x9F) || is_bidi_control(c))) {
            kept.append(c);
        }
    }
    return kept;
}

std::string printable_text_utf8(std::string_view text)
{
    return printable_text(qstring(text)).toStdString();
}

} // namespace velmora::core
