#include "counter/reports/report_text.h"

#include <QString>

#include "core/unicode_text.h"

namespace velmora::counter {

std::string first_characters(std::string_view text, std::size_t count)
{
    const std::u32string points = core::qstring(text).toStdU32String();
    return QString::fromStdU32String(points.substr(0, count)).toStdString();
}

std::string last_characters(std::string_view text, std::size_t count)
{
    const std::u32string points = core::qstring(text).toStdU32String();
    const std::size_t start = points.size() > count ? points.size() - count : 0;
    return QString::fromStdU32String(points.substr(start)).toStdString();
}

} // namespace velmora::counter
