#include "counter/panel/panel_reading_tables.h"

#include <string>

#include <QString>

namespace velmora::counter {

namespace {

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRegularExpression compiled(const QString& pattern, bool case_insensitive = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (case_insensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    QRegularExpression re(pattern, options);
    re.optimize();
    return re;
}

// "^" + junk + label + separators + "([NAME][NAME'\- ]*)".
QRegularExpression value_pattern(std::string_view label_and_separators)
{
    const QString name_chars = utf8(NAME_CHARS);
    return compiled(QStringLiteral("^") + utf8(LABEL_JUNK) + utf8(label_and_separators) + QStringLiteral("([")
                    + name_chars + QStringLiteral("][") + name_chars + QStringLiteral("'\\- ]*)"));
}

PanelPatterns build_patterns()
{
    const QString junk = utf8(LABEL_JUNK);
    return PanelPatterns{
        .panel_label = compiled(utf8("Pati[ea]nt|[Nn][o0O][mnMN]\\b|[Pp][rR].{0,4}[nN][o0O][mnMN]|Lien|ASSUR|Mutu"
                                     "|Contrat|Droits")),
        .ligne_nom = compiled(QStringLiteral("^") + junk + QStringLiteral("[Nn][o0O][mnMN]\\b(.*)$")),
        .ligne_prenom = compiled(QStringLiteral("^") + junk + QStringLiteral("[Pp][rR].{0,4}[nN][o0O][mnMN]\\b(.*)$")),
        .valeur_encart = compiled(utf8("[A-Za-zÀ-ÿ]{3,}")),
        .dob4 = compiled(QStringLiteral("(?<!\\d)(\\d{2})/(\\d{2})/(\\d{4})(?!\\d)")),
        .affiliation_line = compiled(utf8("ASSUR|Lien|N[ée6é]\\(?e?\\)?|/\\d{2}/"), true),
        .age_ans = compiled(QStringLiteral("(?<!\\d)(\\d{1,3})\\s*ans\\b"), true),
        .nom_value = value_pattern("[Nn][o0O][mnMN][\\s:=.]+"),
        .prenom_value = value_pattern("[Pp][rR].{0,4}[nN][o0O][mnMN][\\s:=.)]+"),
    };
}

} // namespace

const PanelPatterns& panel_patterns()
{
    static const PanelPatterns patterns = build_patterns();
    return patterns;
}

} // namespace velmora::counter
