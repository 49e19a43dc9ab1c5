#include "identity/identity_normalise.h"

#include <array>
#include <string>
#include <vector>

#include <QChar>
#include <QRegularExpression>

#include "core/unicode_text.h"
#include "core/unicode_forms.h"

namespace velmora::identity {

namespace {

constexpr int BIRTH_YEAR_MIN = 1900;
constexpr qsizetype NIR_DIGITS = 13;
constexpr qsizetype NIR_DEPARTMENT_WINDOW = 8; // code points in which "2A"/"2B" are looked for
constexpr qsizetype MASK_DIGITS_MAX = 8;

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool is_ascii_lower_or_digit(QChar c)
{
    return (c >= u'a' && c <= u'z') || is_ascii_digit(c);
}

QString ascii_digits_of(QStringView text)
{
    QString digits;
    for (const QChar c : text) {
        if (is_ascii_digit(c)) {
            digits.append(c);
        }
    }
    return digits;
}

// The runs of ASCII digits of the text, in order (every run of other characters separates).
std::vector<QStringView> digit_runs(QStringView text)
{
    std::vector<QStringView> runs;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool digit = i < text.size() && is_ascii_digit(text[i]);
        if (digit && start < 0) {
            start = i;
        } else if (!digit && start >= 0) {
            runs.push_back(text.mid(start, i - start));
            start = -1;
        }
    }
    return runs;
}

// A trailing time of day: "T" or a space, h or hh, ":mm", optional ":ss", optional fraction, optional "Z".
// A time followed by a UTC offset is left in place. \d is any decimal digit, as for the other edition.
const QRegularExpression& trailing_time()
{
    static const QRegularExpression pattern(QStringLiteral(R"([T ]\d{1,2}:\d{2}(:\d{2})?(\.\d+)?Z?$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

struct Reading {
    QStringView annee;
    QStringView mois;
    QStringView jour;
};

// The candidate (year, month, day) readings of the digit runs, in the order they are tried.
std::vector<Reading> candidate_readings(const std::vector<QStringView>& runs)
{
    if (runs.size() == 3) {
        if (runs[0].size() == 4) {
            return {Reading{runs[0], runs[1], runs[2]}};
        }
        return {Reading{runs[2], runs[1], runs[0]}};
    }
    if (runs.size() == 1 && runs[0].size() == 8) {
        const QStringView d = runs[0];
        return {Reading{d.mid(0, 4), d.mid(4, 2), d.mid(6, 2)}, Reading{d.mid(4, 4), d.mid(2, 2), d.mid(0, 2)}};
    }
    return {};
}

QString iso_text(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Units of `text` taken by its first `count` code points.
qsizetype units_of_leading_code_points(const QString& text, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype points = 0; points < count && units < text.size(); ++points) {
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units;
}

// Replaces the first occurrence of `from` by `to` when one lies within the leading department window.
void fold_department(QString& text, QStringView from, QStringView to)
{
    const QString window = text.left(units_of_leading_code_points(text, NIR_DEPARTMENT_WINDOW));
    if (window.contains(from)) {
        text.replace(text.indexOf(from), from.size(), to.toString());
    }
}

} // namespace

namespace detail {

std::optional<QDate> _date_plausible(long long annee, long long mois, long long jour, int current_year)
{
    if (annee < BIRTH_YEAR_MIN || annee > current_year || mois < 1 || mois > 12 || jour < 1 || jour > 31) {
        return std::nullopt;
    }
    const auto y = static_cast<int>(annee);
    const auto m = static_cast<int>(mois);
    const auto d = static_cast<int>(jour);
    if (!QDate::isValid(y, m, d)) {
        return std::nullopt;
    }
    return QDate(y, m, d);
}

std::optional<QDate> _date_plausible(QStringView annee, QStringView mois, QStringView jour, int current_year)
{
    std::array<long long, 3> values{};
    const std::array<QStringView, 3> texts{annee, mois, jour};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QStringView digits = texts[i];
        if (digits.isEmpty()) {
            return std::nullopt;
        }
        for (const QChar c : digits) {
            if (!is_ascii_digit(c)) {
                return std::nullopt;
            }
        }
        while (digits.size() > 1 && digits.front() == u'0') {
            digits = digits.mid(1);
        }
        if (digits.size() > 18) { // beyond any date, and beyond a 64-bit integer
            return std::nullopt;
        }
        values[i] = digits.toLongLong();
    }
    return _date_plausible(values[0], values[1], values[2], current_year);
}

} // namespace detail

QString norm_ident(const QString& valeur)
{
    const QString decomposed = core::normalized(valeur, QString::NormalizationForm_D);
    std::u32string without_marks;
    without_marks.reserve(static_cast<std::size_t>(decomposed.size()));
    for (const uint code_point : decomposed.toUcs4()) {
        if (QChar::category(static_cast<char32_t>(code_point)) != QChar::Mark_NonSpacing) {
            without_marks.push_back(static_cast<char32_t>(code_point));
        }
    }
    const QString lowered =
        QString::fromUcs4(without_marks.data(), static_cast<qsizetype>(without_marks.size())).toLower();

    // Each run of characters other than a-z/0-9 becomes one space; none is left at either end.
    QString out;
    out.reserve(lowered.size());
    bool pending_space = false;
    for (const QChar c : lowered) {
        if (!is_ascii_lower_or_digit(c)) {
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space) {
            out.append(u' ');
            pending_space = false;
        }
        out.append(c);
    }
    return out;
}

QString norm_naissance(const QString& valeur, int current_year)
{
    QString text = core::python_trimmed(valeur);
    if (text.isEmpty()) {
        return {};
    }
    text = core::python_trimmed(text.remove(trailing_time()));
    for (const Reading& reading : candidate_readings(digit_runs(text))) {
        if (const auto date = detail::_date_plausible(reading.annee, reading.mois, reading.jour, current_year)) {
            return iso_text(*date);
        }
    }
    return {};
}

QString norm_naissance(const QString& valeur)
{
    return norm_naissance(valeur, QDate::currentDate().year());
}

QString norm_naissance(const QDate& valeur)
{
    return valeur.isValid() ? norm_naissance(iso_text(valeur)) : QString();
}

QString naissance_affichable(const QString& valeur)
{
    const QString iso = norm_naissance(valeur);
    if (iso.isEmpty()) {
        return core::python_trimmed(valeur);
    }
    return QStringLiteral("%1/%2/%3").arg(iso.mid(8, 2), iso.mid(5, 2), iso.left(4));
}

QString naissance_affichable(const QDate& valeur)
{
    return valeur.isValid() ? naissance_affichable(iso_text(valeur)) : QString();
}

QString formater_saisie_naissance(const QString& texte)
{
    const QString iso = norm_naissance(texte);
    if (!iso.isEmpty()) {
        return naissance_affichable(iso);
    }
    const QString digits = ascii_digits_of(texte).left(MASK_DIGITS_MAX);
    QString out = digits.left(2);
    for (const QString& group : {digits.mid(2, 2), digits.mid(4, 4)}) {
        if (!group.isEmpty()) {
            out += u'/' + group;
        }
    }
    return out;
}

QString norm_nir(const QString& valeur)
{
    QString text = core::python_trimmed(valeur).toUpper();
    text.remove(u' ');
    fold_department(text, u"2A", u"19");
    fold_department(text, u"2B", u"18");
    const QString digits = ascii_digits_of(text);
    return digits.size() >= NIR_DIGITS ? digits.left(NIR_DIGITS) : QString();
}

} // namespace velmora::identity
