#include "sim/identity_forms.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include "core/ascii.h"
#include "identity/patient_ref.h"

namespace velmora::sim {

namespace {

constexpr char32_t LATIN_FIRST = 0xC0;
constexpr char32_t LATIN_END = 0x180;
// The combining accents a decomposed letter carries after its base letter.
constexpr char32_t COMBINING_FIRST = 0x300;
constexpr char32_t COMBINING_LAST = 0x36F;
constexpr char32_t NO_BREAK_SPACE = 0xA0;

// What may stand between two digits of a date or a NIR, or between two parts of a name: blanks (the no-break ones
// folded to blanks), dots, dashes, slashes, underscores.
constexpr const char* DIGIT_SEPARATOR = "[ \\t./_-]";
constexpr const char* NAME_SEPARATOR = "[ \\t'./_-]";
// A part of a compound name shorter than this ("le", "de") is too common a word to be hers.
constexpr qsizetype NAME_PART_MIN = 3;

// The lower-case base letters of the Latin-1 Supplement and Latin Extended-A letters (U+00C0 to U+017F), from
// their canonical decomposition; the ligatures spelt out; empty for the others (signs, letters without a base).
const std::array<std::string, LATIN_END - LATIN_FIRST>& latin_bases()
{
    static const std::array<std::string, LATIN_END - LATIN_FIRST> bases = [] {
        std::array<std::string, LATIN_END - LATIN_FIRST> table {};
        for (char32_t code = LATIN_FIRST; code < LATIN_END; ++code) {
            const QChar letter(static_cast<char16_t>(code));
            const QString decomposed = letter.decomposition();
            const QChar base = decomposed.isEmpty() ? QChar() : decomposed.front();
            if (base.unicode() < 0x80 && base.isLetter()) {
                table[code - LATIN_FIRST] = std::string(1, core::ascii_lower(static_cast<char>(base.unicode())));
            }
        }
        table[U'Æ' - LATIN_FIRST] = table[U'æ' - LATIN_FIRST] = "ae";
        table[U'Œ' - LATIN_FIRST] = table[U'œ' - LATIN_FIRST] = "oe";
        table[U'ß' - LATIN_FIRST] = "ss";
        return table;
    }();
    return bases;
}

// What a character folds to: its base letter, a blank for a no-break space, nothing for a combining accent;
// empty when it is kept as it is.
std::optional<std::string_view> folded_character(char32_t code)
{
    static constexpr std::string_view BLANK = " ";
    static constexpr std::string_view NOTHING;
    if (code == NO_BREAK_SPACE || code == 0x202F || code == 0x2007 || code == 0x2009) {
        return BLANK;
    }
    if (code >= COMBINING_FIRST && code <= COMBINING_LAST) {
        return NOTHING;
    }
    if (code == 0x2019) {
        return std::string_view("'");
    }
    if (code == 0x2010 || code == 0x2011) {
        return std::string_view("-");
    }
    if (code >= LATIN_FIRST && code < LATIN_END && !latin_bases()[code - LATIN_FIRST].empty()) {
        return std::string_view(latin_bases()[code - LATIN_FIRST]);
    }
    return std::nullopt;
}

// The length of the UTF-8 character at `i` (2 to 4), 0 when the bytes there are none.
std::size_t utf8_length(std::string_view bytes, std::size_t i)
{
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = (byte & 0xE0U) == 0xC0U ? 2
        : (byte & 0xF0U) == 0xE0U                      ? 3
        : (byte & 0xF8U) == 0xF0U                      ? 4
                                                       : 0;
    if (length == 0 || i + length > bytes.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0U) != 0x80U) {
            return 0;
        }
    }
    return length;
}

char32_t utf8_code(std::string_view bytes, std::size_t i, std::size_t length)
{
    static constexpr std::array<unsigned, 5> LEAD_MASK = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(bytes[i]) & LEAD_MASK[length];
    for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6U) | (static_cast<unsigned char>(bytes[i + k]) & 0x3FU);
    }
    return code;
}

QString escaped(const std::string& text)
{
    return QRegularExpression::escape(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// The name whole (its parts joined any way) anywhere, and each part of a compound name as a word.
std::optional<QRegularExpression> name_pattern(const std::string& name)
{
    const QString text = QString::fromLatin1(folded(name));
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[ \\t'./_-]+")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    QStringList escaped_parts;
    qsizetype letters = 0;
    for (const QString& part : parts) {
        escaped_parts << QRegularExpression::escape(part);
        letters += part.size();
    }
    QString whole = escaped_parts.join(QStringLiteral("%1{0,3}").arg(QLatin1String(NAME_SEPARATOR)));
    if (letters <= NAME_PART_MIN) {
        whole = QStringLiteral("(?<![a-z])%1(?![a-z])").arg(whole);
    }
    QStringList words;
    for (const QString& part : parts) {
        if (parts.size() > 1 && part.size() >= NAME_PART_MIN) {
            words << QRegularExpression::escape(part);
        }
    }
    QString pattern = whole;
    if (!words.isEmpty()) {
        pattern += QStringLiteral("|(?<![a-z])(?:%1)(?![a-z])").arg(words.join(QLatin1Char('|')));
    }
    return QRegularExpression(pattern);
}

// The French names of the months, full then abbreviated (folded).
const std::array<const char*, 12> MONTH_NAMES
    = {"janvier|janv|jan", "fevrier|fevr|fev", "mars|mar",           "avril|avr",   "mai",          "juin",
       "juillet|juil",     "aout|aou",         "septembre|sept|sep", "octobre|oct", "novembre|nov", "decembre|dec"};

// The English names of the months Qt's default text form (Qt::TextDate) and month-first texts use, folded.
const std::array<const char*, 12> ENGLISH_MONTHS
    = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// A day or a month, with its leading zero or without.
QString loose_number(int value)
{
    return value < 10 ? QStringLiteral("0?%1").arg(value) : QString::number(value);
}

std::optional<QRegularExpression> birth_date_pattern(const std::string& dob)
{
    // JJ/MM/AAAA as a scenario writes it; another text is looked for as it is.
    const QStringList fields = QString::fromStdString(dob).split(QLatin1Char('/'));
    bool day_ok = false;
    bool month_ok = false;
    bool year_ok = false;
    const int day = fields.size() == 3 ? fields[0].toInt(&day_ok) : 0;
    const int month = fields.size() == 3 ? fields[1].toInt(&month_ok) : 0;
    const int year = fields.size() == 3 ? fields[2].toInt(&year_ok) : 0;
    if (!day_ok || !month_ok || !year_ok || month < 1 || month > 12 || day < 1 || day > 31 || year < 1000) {
        return dob.empty() ? std::nullopt : std::optional(QRegularExpression(escaped(folded(dob))));
    }
    const QString sep = QStringLiteral("%1{1,3}").arg(QLatin1String(DIGIT_SEPARATOR));
    const QString optional_sep = QStringLiteral("%1{0,3}").arg(QLatin1String(DIGIT_SEPARATOR));
    const QString dd = QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    const QString yyyy = QString::number(year);
    const QString yy = yyyy.right(2);
    const QString years = QStringLiteral("(?:%1|%2)").arg(yyyy, yy);
    const QString days = loose_number(day);
    const QString months = loose_number(month);
    // A day before or after a month's name: "1er" in French, "3rd" in English.
    const QString named_days
        = QStringLiteral("(?:%1%2(?:st|nd|rd|th)?)").arg(day == 1 ? QStringLiteral("1er|") : QString(), days);
    // The month's French name or English one (3 févr. 1958, 03 Feb 1958 as RFC 2822 dates write it).
    const QString named_month
        = QStringLiteral("(?:%1|%2[a-z]*)\\.?")
              .arg(QLatin1String(MONTH_NAMES[month - 1]), QLatin1String(ENGLISH_MONTHS[month - 1]));
    const QStringList forms = {
        // 23/09/1961, 3.9.61, 23 - 09 - 1961
        QStringLiteral("(?<![0-9])%1%2%3%2%4(?![0-9])").arg(days, sep, months, years),
        // 1961-09-23, 61/9/3
        QStringLiteral("(?<![0-9])%1%2%3%2%4(?![0-9])").arg(years, sep, months, days),
        // 23 septembre 1961, 3 sept. 61, 03SEP1961, 1er mars 1961, 23 Sep 1961, 23rd September 1961
        QStringLiteral("(?<![0-9])%1%2%3%2%4(?![0-9])").arg(named_days, optional_sep, named_month, years),
        // 23091961, 19610923
        QStringLiteral("(?<![0-9])(?:%1%2%3|%3%2%1)(?![0-9])").arg(dd, mm, yyyy),
        // 230961, 610923: six digits, apart from hexadecimal letters as well
        QStringLiteral("(?<![0-9a-f])(?:%1%2%3|%3%2%1)(?![0-9a-f])").arg(dd, mm, yy),
        // 09/23/1961: month first
        QStringLiteral("(?<![0-9])%1%2%3%2%4(?![0-9])").arg(months, sep, days, years),
        // Sat Sep 23 1961, Sat Sep 23 00:00:00 1961 (Qt's default text form, C's %c), September 23rd, 1961
        QStringLiteral("(?<![a-z])%1[a-z]*\\.?%2%3(?:st|nd|rd|th)?,?(?:%2[0-9:]{5,12})?%2%4(?![0-9])")
            .arg(QLatin1String(ENGLISH_MONTHS[month - 1]), sep, days, years),
    };
    return QRegularExpression(forms.join(QLatin1Char('|')));
}

std::optional<QRegularExpression> nir_pattern(const SimPatient& patient)
{
    const std::string nir
        = patient.assurance.is_object() && patient.assurance.contains("nir") && patient.assurance["nir"].is_string()
        ? folded(patient.assurance["nir"].get<std::string>())
        : std::string();
    QStringList characters;
    for (const char c : nir) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            characters << QRegularExpression::escape(QString(QLatin1Char(c)));
        }
    }
    // Its thirteen characters: the key after them is no more hers than without it.
    if (characters.size() < 13) {
        return std::nullopt;
    }
    characters = characters.mid(0, 13);
    return QRegularExpression(QStringLiteral("(?<![0-9])")
                              + characters.join(QStringLiteral("%1{0,2}").arg(QLatin1String(DIGIT_SEPARATOR))));
}

// The birth date's first second in UTC, when the scenario's text is a date.
std::optional<long long> birth_date_utc_seconds(const std::string& dob)
{
    const QDate date = QDate::fromString(QString::fromStdString(dob), QStringLiteral("dd/MM/yyyy"));
    return date.isValid() ? std::optional(date.startOfDay(QTimeZone::utc()).toSecsSinceEpoch()) : std::nullopt;
}

// The fingerprints the counter makes of her for the health-data server (the main one and its aliases).
std::optional<QRegularExpression> fingerprint_pattern(const SimPatient& patient, const std::string& pharmacy_number)
{
    const QString number = QString::fromStdString(pharmacy_number);
    const QString nom = QString::fromStdString(patient.nom);
    const QString prenom = QString::fromStdString(patient.prenom);
    const QString dob = QString::fromStdString(patient.dob);
    const QString nir
        = patient.assurance.is_object() && patient.assurance.contains("nir") && patient.assurance["nir"].is_string()
        ? QString::fromStdString(patient.assurance["nir"].get<std::string>())
        : QString();
    QStringList hashes;
    if (const auto main = identity::empreinte(number, nom, prenom, dob)) {
        hashes << QString::fromStdString(*main);
    }
    for (const identity::FingerprintAlias& alias : identity::alias_refs(number, nom, prenom, dob, nir)) {
        hashes << QString::fromStdString(alias.hash);
    }
    if (hashes.isEmpty()) {
        return std::nullopt;
    }
    return QRegularExpression(QStringLiteral("(?<![0-9a-f])(?:%1)(?![0-9a-f])").arg(hashes.join(QLatin1Char('|'))));
}

// Whether the digits from `begin` to `end` lie inside a word of hexadecimal characters (folded text: lower case)
// long enough to be a hash, a random name's part or a UUID's last group, and holding a letter: such digits are a
// piece of that word, not a number.
bool inside_hexadecimal_word(std::string_view text, std::size_t begin, std::size_t end)
{
    constexpr std::size_t SHORTEST_WORD = 12;
    const auto hexadecimal = [](char c) { return core::ascii_hex_value(c).has_value(); };
    // Looked at no further than the shortest word on either side: a text of one long hexadecimal word is read once,
    // not once per run of digits in it.
    std::size_t first = begin;
    while (first > 0 && begin - first < SHORTEST_WORD && hexadecimal(text[first - 1])) {
        --first;
    }
    std::size_t last = end;
    while (last < text.size() && last - end < SHORTEST_WORD && hexadecimal(text[last])) {
        ++last;
    }
    return last - first >= SHORTEST_WORD && (first < begin || last > end);
}

// Whether the text holds a time since the epoch that falls on her birth day in some time zone (from 14 hours before
// its first second in UTC to 12 hours after its last): a whole number of seconds, milliseconds, microseconds or
// nanoseconds (what QDateTime, time_t and std::chrono's system_clock count), or her day's number as std::chrono
// writes a count of days (a sys_days's, "-4350d"); what matched.
std::optional<std::string> epoch_time_on(long long day_start_utc, std::string_view text)
{
    constexpr long long BEFORE = 14 * 3600;
    constexpr long long AFTER = (24 + 12) * 3600;
    constexpr long long SECONDS_A_DAY = 24 * 3600;
    constexpr std::array<long long, 4> PER_SECOND = {1, 1000, 1000 * 1000, 1000 * 1000 * 1000};
    // A nanosecond count of a time from 1678 to 2262 has at most 19 digits.
    constexpr std::size_t LONGEST = 19;
    const long long day_number = day_start_utc / SECONDS_A_DAY;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto alphanumeric = [&digit](char c) { return digit(c) || (c >= 'a' && c <= 'z'); };
    for (std::size_t i = 0; i < text.size();) {
        if (!digit(text[i]) || (i > 0 && (digit(text[i - 1]) || text[i - 1] == '.'))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && digit(text[end])) {
            ++end;
        }
        const bool negative = i > 0 && text[i - 1] == '-';
        const std::size_t first = negative ? i - 1 : i;
        long long value = 0;
        if (end - i <= LONGEST && !inside_hexadecimal_word(text, i, end)
            && std::from_chars(text.data() + first, text.data() + end, value).ec == std::errc {}) {
            const std::string matched(text.substr(first, end - first));
            for (const long long per_second : PER_SECOND) {
                const long long seconds = value / per_second;
                if (seconds >= day_start_utc - BEFORE && seconds < day_start_utc + AFTER) {
                    return matched;
                }
            }
            // A count of days stands apart from letters and digits but its unit.
            const bool days = end < text.size() && text[end] == 'd'
                && (end + 1 == text.size() || !alphanumeric(text[end + 1]))
                && (first == 0 || !alphanumeric(text[first - 1]));
            if (days && value == day_number) {
                return matched + "d";
            }
        }
        i = end;
    }
    return std::nullopt;
}

} // namespace

std::string_view part_label(IdentityPart part)
{
    switch (part) {
    case IdentityPart::name:
        return "name";
    case IdentityPart::first_name:
        return "first name";
    case IdentityPart::birth_date:
        return "birth date";
    case IdentityPart::nir:
        return "NIR";
    case IdentityPart::fingerprint:
        return "fingerprint";
    }
    return "identity";
}

std::string folded(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out += core::ascii_lower(bytes[i]);
            ++i;
            continue;
        }
        if (const std::size_t length = utf8_length(bytes, i); length > 0) {
            const auto folded_to = folded_character(utf8_code(bytes, i, length));
            out += folded_to ? *folded_to : bytes.substr(i, length);
            i += length;
            continue;
        }
        // A Windows-1252 letter (its upper half is Latin-1's, but for the ligatures).
        const auto folded_to
            = byte == 0x8C || byte == 0x9C ? std::optional(std::string_view("oe")) : folded_character(byte);
        if (folded_to) {
            out += *folded_to;
        } else {
            out += bytes[i];
        }
        ++i;
    }
    return out;
}

IdentityForms::IdentityForms(const SimPatient& patient, const std::string& pharmacy_number)
    : birth_day_utc_(birth_date_utc_seconds(patient.dob))
{
    patterns_.emplace_back(IdentityPart::name, name_pattern(patient.nom));
    patterns_.emplace_back(IdentityPart::first_name, name_pattern(patient.prenom));
    patterns_.emplace_back(IdentityPart::birth_date, birth_date_pattern(patient.dob));
    patterns_.emplace_back(IdentityPart::nir, nir_pattern(patient));
    patterns_.emplace_back(IdentityPart::fingerprint, fingerprint_pattern(patient, pharmacy_number));
    for (auto& [part, pattern] : patterns_) {
        if (pattern) {
            pattern->optimize();
        }
    }
}

std::vector<IdentityFound> IdentityForms::find(std::string_view folded_text) const
{
    std::vector<IdentityFound> found;
    const QString text = QString::fromLatin1(folded_text.data(), static_cast<qsizetype>(folded_text.size()));
    for (const auto& [part, pattern] : patterns_) {
        if (!pattern) {
            continue;
        }
        const QRegularExpressionMatch match = pattern->match(text);
        if (match.hasMatch()) {
            found.push_back({part, match.captured(0).toLatin1().toStdString()});
        } else if (part == IdentityPart::birth_date && birth_day_utc_) {
            if (auto epoch = epoch_time_on(*birth_day_utc_, folded_text)) {
                found.push_back({part, std::move(*epoch)});
            }
        }
    }
    return found;
}

} // namespace velmora::sim
