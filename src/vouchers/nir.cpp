#include "vouchers/nir.h"

#include <cstdint>

#include <QRegularExpression>
#include <QString>

#include "core/unicode_text.h"

namespace velmora::vouchers {

namespace {

bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The 13 characters as an integer, the Corsican departments read as 19 (2A) and 18 (2B).
std::uint64_t nir_chiffres(const QString& nir13)
{
    QString digits = nir13.toUpper();
    const QString department = digits.mid(5, 2);
    if (department == QLatin1String("2A")) {
        digits.replace(5, 2, QLatin1String("19"));
    } else if (department == QLatin1String("2B")) {
        digits.replace(5, 2, QLatin1String("18"));
    }
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        if (is_ascii_digit(c)) {
            value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
        }
    }
    return value;
}

QString cle(const QString& nir13)
{
    const std::uint64_t key = 97 - nir_chiffres(nir13) % 97;
    return QString::number(key).rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::pair<std::string, bool> normaliser_nir(std::string_view brut)
{
    static const QRegularExpression SHAPE(QStringLiteral("\\A[12378][0-9]{4}(?:[0-9]{2}|2A|2B)[0-9]{6}(?:[0-9]{2})?\\z"));
    QString cleaned;
    for (const QChar c : core::qstring(brut)) {
        if (!core::is_python_space(c) && c != QLatin1Char('.') && c != QLatin1Char('-')) {
            cleaned.append(c);
        }
    }
    cleaned = cleaned.toUpper();
    if (!SHAPE.match(cleaned).hasMatch()) {
        return {cleaned.toStdString(), false};
    }
    if (cleaned.size() == 13) {
        return {(cleaned + cle(cleaned)).toStdString(), true};
    }
    return {cleaned.toStdString(), cle(cleaned.left(13)) == cleaned.right(2)};
}

std::string nir_cle(std::string_view nir13)
{
    return cle(core::qstring(nir13)).toStdString();
}

std::string formater_nir(std::string_view nir15)
{
    const QString text = core::qstring(nir15);
    if (text.size() != 15) {
        return std::string(nir15);
    }
    const QStringList blocks{text.mid(0, 1), text.mid(1, 2), text.mid(3, 2), text.mid(5, 2),
                             text.mid(7, 3), text.mid(10, 3), text.mid(13, 2)};
    return blocks.join(QLatin1Char(' ')).toStdString();
}

std::string formater_organisme(std::string_view brut)
{
    QString digits;
    for (const char c : brut) {
        if (c >= '0' && c <= '9') {
            digits.append(QLatin1Char(c));
        }
    }
    if (digits.size() == 9) {
        return (digits.mid(0, 2) + QLatin1Char(' ') + digits.mid(2, 3) + QLatin1Char(' ') + digits.mid(5, 4))
            .toStdString();
    }
    return core::python_trimmed_utf8(brut);
}

std::string date_et_rang(std::string_view naissance, std::string_view rang)
{
    const std::string date = core::python_trimmed_utf8(naissance);
    const std::string rank = core::python_trimmed_utf8(rang);
    if (!date.empty() && !rank.empty()) {
        return date + " - rang " + rank;
    }
    return date;
}

std::string beneficiaire(std::string_view nom, std::string_view prenom)
{
    const std::string name = core::python_trimmed(core::qstring(nom)).toUpper().toStdString();
    const std::string first = core::python_trimmed_utf8(prenom);
    if (name.empty() || first.empty()) {
        return name + first;
    }
    return name + " " + first;
}

std::string source_assurance(std::string_view nir, std::string_view organisme, const ValeursLgo& lgo)
{
    const bool nir_lu = !nir.empty() && nir == lgo.nir;
    const bool organisme_lu = !organisme.empty() && organisme == lgo.organisme;
    if (nir_lu && organisme_lu) {
        return "lgo";
    }
    return nir_lu || organisme_lu ? "partiel" : "manuel";
}

} // namespace velmora::vouchers
