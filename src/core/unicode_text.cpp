#include "core/unicode_text.h"

namespace velmora::core {

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool is_python_space(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x1C && u <= 0x1F);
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

std::string qt_trimmed_utf8(std::string_view text)
{
    return qstring(text).trimmed().toStdString();
}

} // namespace velmora::core
