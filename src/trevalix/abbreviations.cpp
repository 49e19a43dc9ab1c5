#include "trevalix/abbreviations.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace velmora::trevalix {

namespace {

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

using RuleTable = std::vector<Rule>;

constexpr auto RULE_FLAGS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
constexpr auto CLEAN_FLAGS = QRegularExpression::UseUnicodePropertiesOption;

QRegularExpression compiled(const char* pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression expression(QString::fromUtf8(pattern), options);
    // Compiled here, once, so that concurrent readers only ever match.
    expression.optimize();
    return expression;
}

RuleTable table(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    RuleTable rules;
    rules.reserve(rows.size());
    for (const auto& [pattern, replacement] : rows) {
        rules.push_back({compiled(pattern, RULE_FLAGS), QString::fromUtf8(replacement)});
    }
    return rules;
}

const RuleTable& medicament_rules()
{
    static const RuleTable rules = table({
        {R"(\bcomprimés?\s+pelliculés?\s+sécables?\b)", "cp séc"},
        {R"(\bcomprimés?\s+sécables?\b)", "cp séc"},
        {R"(\bcomprimés?\s+pelliculés?\b)", "cp"},
        {R"(\bcomprimés?\s+dispersibles?\b)", "cp disp"},
        {R"(\bcomprimés?\s+orodispersibles?\b)", "cp orodisp"},
        {R"(\bcomprimés?\s+effervescents?\b)", "cp efferv"},
        {R"(\bcomprimés?\s+à\s+libération\s+prolongée\b)", "cp LP"},
        {R"(\bcomprimés?\s+enrobés?\b)", "cp"},
        {R"(\bcomprimés?\s+gastro-?résistants?\b)", "cp GR"},
        {R"(\bcomprimés?\b)", "cp"},
        {R"(\bgélules?\s+gastro-?résistantes?\b)", "gél GR"},
        {R"(\bgélules?\s+à\s+libération\s+prolongée\b)", "gél LP"},
        {R"(\bgélules?\b)", "gél"},
        {R"(\bsachets?(-doses?)?\b)", "sach"},
        {R"(\bpoudre\s+pour\s+solution\s+buvable\b)", "pdr sol buv"},
        {R"(\bpoudre\s+pour\s+suspension\s+buvable\b)", "pdr susp buv"},
        {R"(\bsolution\s+buvable\b)", "sol buv"},
        {R"(\bsuspension\s+buvable\b)", "susp buv"},
        {R"(\bsolution\s+injectable\b)", "sol inj"},
        {R"(\bsolution\s+pour\s+perfusion\b)", "sol perf"},
        {R"(\bsuppositoires?\b)", "suppo"},
        {R"(\bcollyre\s+en\s+solution\b)", "collyre"},
        {R"(\bsolution\s+pour\s+application\s+cutanée\b)", "sol cutanée"},
        {R"(\bpour\s+inhalation\s+par\s+nébuliseur\b)", "nébul"},
        {R"(\bpoudre\s+pour\s+inhalation\b)", "pdr inhal"},
        {R"(\ben\s+flacon\b)", ""},
        {R"(\ben\s+récipient\s+unidose\b)", "unidose"},
        {R"(\bboîte\s+de\s+\d+\b)", ""},
    });
    return rules;
}

// Units and forms.
const RuleTable& tier_1()
{
    static const RuleTable rules = table({
        {R"(\bcomprimés?\b)", "cp"},
        {R"(\bgélules?\b)", "gél"},
        {R"(\bsachets?\b)", "sach"},
        {R"(\bcuillères?\s+à\s+café\b)", "c. à café"},
        {R"(\bcuillères?\s+à\s+soupe\b)", "c. à soupe"},
        {R"(\bcuillères?[- ]mesures?\b)", "c. mesure"},
        {R"(\bmillilitres?\b)", "ml"},
        {R"(\bmilligrammes?\b)", "mg"},
        {R"(\bgouttes?\b)", "gttes"},
        {R"(\bampoules?\b)", "amp"},
        {R"(\bsuppositoires?\b)", "suppo"},
        {R"(\bpulvérisations?\b)", "pulv"},
        {R"(\binhalations?\b)", "inhal"},
        {R"(\bapplications?\b)", "appl"},
        {R"(\bbouffées?\b)", "bouff"},
        {R"((\d+)\s*jours?\b)", R"(\1 j)"},
        {R"((\d+)\s*semaines?\b)", R"(\1 sem)"},
        {R"((\d+)\s*heures?\b)", R"(\1 h)"},
        {R"((\d+)\s*minutes?\b)", R"(\1 min)"},
    });
    return rules;
}

// Connectors.
const RuleTable& tier_2()
{
    static const RuleTable rules = table({
        {R"(\bpendant\b)", "pdt"},
        {R"(\bdurant\b)", "pdt"},
        {R"(\bau\s+cours\s+des\s+repas\b)", "aux repas"},
        {R"(\bau\s+cours\s+du\s+repas\b)", "au repas"},
        {R"(\ben\s+dehors\s+des\s+repas\b)", "hors repas"},
        {R"(\bavant\s+les\s+repas\b)", "avant repas"},
        {R"(\baprès\s+les\s+repas\b)", "après repas"},
        {R"(\bmatin,?\s+midi\s+et\s+soir\b)", "matin midi soir"},
        {R"(\bmatin\s+et\s+soir\b)", "matin et soir"},
        {R"(\ble\s+matin\b)", "matin"},
        {R"(\ble\s+soir\b)", "soir"},
        {R"(\ble\s+midi\b)", "midi"},
        {R"(\bau\s+coucher\b)", "coucher"},
        {R"(\bmaximum\b)", "max"},
        {R"((\d+)\s*fois\s+par\s+jour\b)", R"(\1×/j)"},
        {R"(\bpar\s+jour\b)", "/j"},
        {R"(\bsi\s+nécessaire\b)", "si besoin"},
        {R"(\ben\s+cas\s+de\b)", "si"},
        {R"(\btoutes\s+les\b)", "ttes les"},
        {R"(\ba\s+renouveler\b)", "à renouv."},
        {R"(\bà\s+renouveler\b)", "à renouv."},
        {R"(\bavec\s+un\s+grand\s+verre\s+d[’']eau\b)", "grand verre d'eau"},
        {R"(\bavec\s+un\s+verre\s+d[’']eau\b)", "verre d'eau"},
    });
    return rules;
}

// Secondary precisions.
const RuleTable& tier_3()
{
    static const RuleTable rules = table({
        {R"(\bà\s+avaler\s+(avec\s+)?(un\s+)?grand\s+verre\s+d[’']eau\b)", "grand verre d'eau"},
        {R"(\bà\s+avaler\s+(avec\s+)?(un\s+)?verre\s+d[’']eau\b)", "verre d'eau"},
        {R"(\bà\s+avaler\b)", ""},
        {R"(\bne\s+pas\s+croquer\b)", "sans croquer"},
        {R"(\bsans\s+les?\s+croquer\b)", "sans croquer"},
        {R"(\bne\s+pas\s+écraser\b)", "sans écraser"},
        {R"(\bne\s+pas\s+mâcher\b)", "sans mâcher"},
        {R"(\bde\s+préférence\b)", ""},
        {R"(\bsi\s+possible\b)", ""},
        {R"(\bde\s+manière\s+régulière\b)", ""},
        {R"(\bà\s+heures?\s+fixes?\b)", "h fixe"},
        {R"(\bà\s+la\s+même\s+heure\b)", "h fixe"},
        {R"(\bun\s+peu\s+d[’']eau\b)", "eau"},
        {R"(\s*\([^)]*\))", ""},
    });
    return rules;
}

const std::array<const RuleTable*, MAX_TIER>& tiers()
{
    static const std::array<const RuleTable*, MAX_TIER> all = {&tier_1(), &tier_2(), &tier_3()};
    return all;
}

const RuleTable& clean_rules()
{
    static const RuleTable rules = [] {
        RuleTable steps;
        steps.push_back({compiled(R"(\s+)", CLEAN_FLAGS), QStringLiteral(" ")});
        steps.push_back({compiled(R"(\s+([,;.]))", CLEAN_FLAGS), QStringLiteral("\\1")});
        steps.push_back({compiled(R"(([,;])\s*([,;])+)", CLEAN_FLAGS), QStringLiteral("\\1")});
        steps.push_back({compiled(R"(^[\s,;]+|[\s,;]+$)", CLEAN_FLAGS), QString()});
        return steps;
    }();
    return rules;
}

QString clean(QString text)
{
    for (const Rule& rule : clean_rules()) {
        text.replace(rule.pattern, rule.replacement);
    }
    return text.trimmed();
}

QString apply(const RuleTable& rules, QString text)
{
    for (const Rule& rule : rules) {
        text.replace(rule.pattern, rule.replacement);
    }
    return clean(std::move(text));
}

QString posologie_at(const QString& text, int tier)
{
    QString working = clean(text);
    const int count = std::clamp(tier, 0, MAX_TIER);
    for (int index = 0; index < count; ++index) {
        working = apply(*tiers()[static_cast<std::size_t>(index)], std::move(working));
    }
    return working;
}

bool is_connector(const QString& word)
{
    static const QStringList connectors = {"a", "à", "apres", "après", "au", "aux", "avant", "avec", "d'", "de",
        "des", "du", "en", "et", "la", "le", "les", "ou", "par", "pdt", "pendant", "pour", "puis", "sans", "si",
        "sur", "un", "une"};
    static const QRegularExpression separators = compiled(R"(^[,;]+|[,;]+$)", CLEAN_FLAGS);
    QString bare = word.toLower();
    bare.remove(separators);
    return connectors.contains(bare);
}

} // namespace

std::string abbreviate_medicament(const std::string& label)
{
    if (label.empty()) {
        return {};
    }
    return apply(medicament_rules(), QString::fromStdString(label)).toStdString();
}

std::string abbreviate_posologie(const std::string& text, int tier)
{
    return posologie_at(QString::fromStdString(text), tier).toStdString();
}

FittedPosologie fit_posologie(const std::string& text, const FitsPredicate& fits)
{
    const QString source = QString::fromStdString(text);
    std::string candidate;
    for (int tier = 0; tier <= MAX_TIER; ++tier) {
        candidate = posologie_at(source, tier).toStdString();
        if (fits(candidate)) {
            return {candidate, tier, true};
        }
    }
    return {candidate, MAX_TIER, false};
}

std::vector<std::string> split_into_pages(const std::string& text, const FitsPredicate& fits, int max_pages)
{
    const std::size_t limit = static_cast<std::size_t>(std::max(max_pages, 2));
    const QStringList words = clean(QString::fromStdString(text)).split(QLatin1Char(' '));
    std::vector<std::string> pages;
    QStringList page;
    qsizetype position = 0;
    while (position < words.size()) {
        QStringList candidate = page;
        candidate.append(words[position]);
        if (fits(candidate.join(QLatin1Char(' ')).toStdString()) || page.isEmpty()) {
            page = std::move(candidate);
            ++position;
            continue;
        }
        while (page.size() > 1 && is_connector(page.last())) {
            page.removeLast();
            --position;
        }
        pages.push_back(page.join(QLatin1Char(' ')).toStdString());
        page.clear();
        if (pages.size() == limit - 1) {
            page = words.mid(position);
            position = words.size();
        }
    }
    if (!page.isEmpty()) {
        pages.push_back(page.join(QLatin1Char(' ')).toStdString());
    }
    if (pages.empty()) {
        pages.emplace_back();
    }
    return pages;
}

} // namespace velmora::trevalix
