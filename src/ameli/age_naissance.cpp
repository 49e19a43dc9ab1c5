#include "ameli/age_naissance.h"

#include <utility>

#include <QRegularExpression>
#include <QString>

#include "core/unicode_text.h"

namespace velmora::ameli {

namespace {

QRegularExpressionMatch lire_naissance(std::string_view naissance)
{
    static const QRegularExpression FORME(QStringLiteral("\\A\\s*([0-9]{2})/([0-9]{2})/([0-9]{4})\\s*\\z"));
    return FORME.match(core::qstring(naissance));
}

} // namespace

bool forme_naissance(std::string_view naissance)
{
    return lire_naissance(naissance).hasMatch();
}

std::string age_depuis_naissance(std::string_view naissance, std::optional<QDate> today)
{
    const QRegularExpressionMatch match = lire_naissance(naissance);
    if (!match.hasMatch()) {
        return {};
    }
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid()) {
        return {};
    }
    const QDate jour = today.value_or(QDate::currentDate());
    int age = jour.year() - date.year();
    if (std::pair(jour.month(), jour.day()) < std::pair(date.month(), date.day())) {
        age -= 1;
    }
    if (age < 0 || age > 129) {
        return {};
    }
    return std::to_string(age);
}

} // namespace velmora::ameli
