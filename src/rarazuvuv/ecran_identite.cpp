#include "rarazuvuv/ecran_identite.h"

#include <algorithm>
#include <type_traits>

#include <QChar>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include "rarazuvuv/ecran_text.h"
#include "core/unicode_text.h"

namespace velmora::rarazuvuv {
namespace {

// The value of one decimal digit of any script (Unicode category Nd), or -1.
int decimal_digit(char32_t c)
{
    if (QChar::category(c) != QChar::Number_DecimalDigit) {
        return -1;
    }
    return QChar::digitValue(c);
}

// The integer written by a run of decimal digits (at most four here, so no overflow).
int digits_value(const QString& digits)
{
    int value = 0;
    for (const char32_t c : digits.toUcs4()) {
        value = value * 10 + std::max(decimal_digit(c), 0);
    }
    return value;
}

// The filled parts in the given order, joined by one space.
std::string joined(std::string_view first, std::string_view second)
{
    std::string text(first);
    if (!second.empty()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += second;
    }
    return text;
}

std::optional<BirthDate> date_in_text(std::string_view texte)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d{1,2})\s*[/.\-]\s*(\d{1,2})\s*[/.\-]\s*(\d{2,4}))"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(core::qstring(texte));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return BirthDate{.jour = digits_value(match.captured(1)),
                     .mois = digits_value(match.captured(2)),
                     .annee = digits_value(match.captured(3))};
}

} // namespace

int ecart_identite(const IdentityKey& a, const IdentityKey& b)
{
    const std::string ja = joined(a.nom, a.prenom);
    return std::min(ecart(ja, joined(b.nom, b.prenom)), ecart(ja, joined(b.prenom, b.nom)));
}

bool meme_identite(const IdentityKey& a, const IdentityKey& b)
{
    bool common = false;
    for (const auto part : {&IdentityKey::nom, &IdentityKey::prenom}) {
        const std::string& left = a.*part;
        const std::string& right = b.*part;
        if (left.empty() || right.empty()) {
            continue;
        }
        if (left != right) {
            return false;
        }
        common = true;
    }
    return common;
}

std::optional<BirthDate> date_naissance(const DateValue& valeur)
{
    return std::visit(
        [](const auto& v) -> std::optional<BirthDate> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::chrono::year_month_day>) {
                return BirthDate{.jour = static_cast<int>(static_cast<unsigned>(v.day())),
                                 .mois = static_cast<int>(static_cast<unsigned>(v.month())),
                                 .annee = static_cast<int>(v.year())};
            } else if constexpr (std::is_same_v<V, std::string>) {
                return date_in_text(v);
            } else {
                return std::nullopt;
            }
        },
        valeur);
}

std::optional<bool> memes_dates(const std::optional<BirthDate>& a, const std::optional<BirthDate>& b)
{
    if (!a || !b) {
        return std::nullopt;
    }
    if (a->jour != b->jour || a->mois != b->mois) {
        return false;
    }
    if (a->annee < 100 || b->annee < 100) {
        const auto two_digits = [](int year) { return (year % 100 + 100) % 100; };
        return two_digits(a->annee) == two_digits(b->annee);
    }
    return a->annee == b->annee;
}

std::optional<int> age_ecran(std::optional<std::string_view> texte)
{
    if (!texte) {
        return std::nullopt;
    }
    std::optional<int> age;
    int digits = 0;
    for (const char32_t c : core::qstring(*texte).toUcs4()) {
        const int digit = decimal_digit(c);
        if (digit < 0) {
            if (age) {
                break;
            }
            continue;
        }
        age = age.value_or(0) * 10 + digit;
        if (++digits == 3) {
            break;
        }
    }
    return age;
}

} // namespace velmora::rarazuvuv
