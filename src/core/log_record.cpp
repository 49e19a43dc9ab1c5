#include "core/log_record.h"

#include <array>
#include <utility>

#include <QRegularExpression>
#include <QStringList>

#include "core/text_cap.h"

namespace velmora::core {

namespace {

// The identity keys, in the order the alternation tries them. They hold only letters, "_" and "é".
constexpr std::array<std::string_view, 15> FORBIDDEN_KEYS = {
    "nom_prenom", "nom",      "prenom",   "prénom", "patient_name",   "patient",    "full_name", "beneficiaire",
    "titulaire",  "identite", "identity", "dob",    "date_naissance", "birth_date", "nir",
};

// Group 1: the key with its optional quotes, the separator and the whitespace around it.
// Group 2: the value's optional opening quote.
// Group 3: the value, one or more characters; it ends before a quote (an apostrophe inside a word such as l'A
// is kept), a comma, semicolon, bar, brace or bracket, or where whitespace is followed by a name and a separator
// (the next pair, or a time such as 12:30).
QRegularExpression build_pii_pattern()
{
    QStringList keys;
    for (const auto key : FORBIDDEN_KEYS) {
        keys << QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    }
    const QString name_char = QStringLiteral(R"([\w\x{00C0}-\x{017F}])");
    const QString key_part = QStringLiteral(R"((["']?\b(?:%1)\b["']?\s*[=:]\s*))").arg(keys.join(u'|'));
    const QString opening_quote = QStringLiteral(R"((["']?))");
    const QString value = QStringLiteral(R"(((?:(?!\s+%1+\s*[=:])(?:[^"',;|{}\[\]]|'(?=%1)))+))").arg(name_char);
    QRegularExpression pattern(key_part + opening_quote + value,
                               QRegularExpression::CaseInsensitiveOption
                                   | QRegularExpression::UseUnicodePropertiesOption);
    pattern.optimize();
    return pattern;
}

// Compiled once; matching a shared compiled pattern from several threads is safe.
const QRegularExpression& pii_pattern()
{
    static const QRegularExpression pattern = build_pii_pattern();
    return pattern;
}

// The words the program itself writes for a flag or a missing value ("nir=True": a social security number was
// found), which no identity value is.
bool is_program_word(QStringView value)
{
    const QStringView word = value.trimmed();
    return word == u"True" || word == u"False" || word == u"None";
}

} // namespace

// ---- Redaction -------------------------------------------------------------------------------------------------

std::optional<QString> try_redact(const QString& message)
{
    static const QString redaction = QString::fromUtf8(REDACTION.data(), static_cast<qsizetype>(REDACTION.size()));
    QString redacted;
    qsizetype copied = 0;
    for (;;) {
        // The match is never empty (a value holds at least one character), so each search starts past the last.
        // The first search checks the whole text's UTF-16 once; the later ones skip that check, which would make
        // the redaction of a line with many identity pairs quadratic in its length.
        const auto check
            = copied == 0 ? QRegularExpression::NoMatchOption : QRegularExpression::DontCheckSubjectStringMatchOption;
        const QRegularExpressionMatch match
            = pii_pattern().match(message, copied, QRegularExpression::NormalMatch, check);
        if (!match.isValid()) {
            // The engine stopped on an error (match limit, backtracking stack), not on "no match".
            return std::nullopt;
        }
        if (!match.hasMatch()) {
            break;
        }
        redacted += QStringView(message).sliced(copied, match.capturedStart(0) - copied);
        if (is_program_word(match.capturedView(3))) {
            redacted += match.capturedView(0);
        } else {
            redacted += match.capturedView(1);
            redacted += match.capturedView(2);
            redacted += redaction;
        }
        copied = match.capturedEnd(0);
    }
    if (copied == 0) {
        return message;
    }
    redacted += QStringView(message).sliced(copied);
    return redacted;
}

QString redact(const QString& message)
{
    if (auto redacted = try_redact(message)) {
        return std::move(*redacted);
    }
    return QString::fromUtf8(UNREADABLE_LINE.data(), static_cast<qsizetype>(UNREADABLE_LINE.size()));
}

std::optional<std::string> try_redact(std::string_view message)
{
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    const auto redacted = try_redact(text);
    if (!redacted) {
        return std::nullopt;
    }
    if (*redacted == text) {
        return std::string(message);
    }
    return redacted->toUtf8().toStdString();
}

std::string redact(std::string_view message)
{
    return try_redact(message).value_or(std::string(UNREADABLE_LINE));
}

// ---- Record shape ------------------------------------------------------------------------------------------

std::string shaped_record(std::string_view message, std::size_t max_bytes)
{
    static const std::string line_break = "\n" + std::string(CONTINUATION_MARK);
    return capped_record(message, max_bytes, line_break);
}

std::string guarded_record(std::string_view message)
{
    return shaped_record(redact(message));
}

} // namespace velmora::core
