#include "ameli/field_patterns.h"

#include <QString>

namespace velmora::ameli {

QRegularExpression motif(const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption
                                                               | QRegularExpression::UseUnicodePropertiesOption);
}

bool cherche(const QRegularExpression& pattern, const std::string& text)
{
    return pattern.match(QString::fromStdString(text)).hasMatch();
}

} // namespace velmora::ameli
