#include "entretien/molecule_banner.h"

#include <array>
#include <stdexcept>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace velmora::entretien {

namespace {

constexpr auto RE_OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& re_hors_sujet()
{
    static const QRegularExpression re(QStringLiteral("en cas d'oubli|vomissement|durée\\s*:|duree\\s*:"), RE_OPTIONS);
    return re;
}

const QRegularExpression& re_dose()
{
    static const QRegularExpression re(
        QStringLiteral("\\b\\d+(?:[.,]\\d+)?\\s*(?:mg|\u00b5g|mcg)\\b|mg\\s*/\\s*m|dose usuelle|posologie recommand"),
        RE_OPTIONS);
    return re;
}

const QRegularExpression& re_admin()
{
    static const QRegularExpression re(
        QStringLiteral("\\bprises?\\b|\\bavaler\\b|avalé|avale|à jeun|a jeun|repas|croquer|mâcher|macher|écraser|"
                       "ecraser|dissoudre|couper|verre d'eau|heure fixe|matin et soir|entier"),
        RE_OPTIONS);
    return re;
}

struct Rythme {
    QRegularExpression pattern;
    // Filled with the first and second captures.
    std::array<const char*, 3> pieces;
};

const std::vector<Rythme>& rythmes()
{
    static const std::vector<Rythme> table{
        {QRegularExpression(QStringLiteral("(\\d+)\\s*jours?\\s+puis\\s+(\\d+)\\s*jours?\\s+sans traitement"), RE_OPTIONS),
         {"Cures : ", " jours de prise, puis ", " jours sans."}},
        {QRegularExpression(QStringLiteral("(\\d+)\\s*jours?\\s+cons[ée]cutifs?\\s+suivis?\\s+de\\s+(\\d+)\\s*jours?"),
                            RE_OPTIONS),
         {"Cures : ", " jours de prise, puis ", " jours sans."}},
        {QRegularExpression(QStringLiteral("(\\d+)\\s*jours?\\s+sur\\s+(\\d+)"), RE_OPTIONS),
         {"Cures : ", " jours de prise sur ", "."}},
        {QRegularExpression(QStringLiteral("cycles?\\s+de\\s+(\\d+)\\s*jours?\\s*:?\\s*.{0,40}?(\\d+)\\s*premiers?\\s+jours?"),
                            RE_OPTIONS),
         {"Cycles de ", " jours : prise les ", " premiers jours."}},
        {QRegularExpression(QStringLiteral("cycles?\\s+de\\s+(\\d+)\\s*jours?"), RE_OPTIONS),
         {"Cycles de ", " jours.", nullptr}},
        {QRegularExpression(QStringLiteral("une fois par semaine|1 fois par semaine"), RE_OPTIONS),
         {"UNE SEULE prise par semaine.", nullptr, nullptr}},
        {QRegularExpression(QStringLiteral("en continu|sans interruption|tous les jours"), RE_OPTIONS),
         {"En continu, tous les jours.", nullptr, nullptr}},
    };
    return table;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

qsizetype length_cp(const QString& s) { return static_cast<qsizetype>(s.toUcs4().size()); }

QString left_cp(const QString& s, qsizetype n)
{
    const QList<uint> ucs = s.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.data()), std::min<qsizetype>(n, ucs.size()));
}

// A text member: nothing when absent, null or empty; throws for another type.
std::optional<std::string> text_member(const MoleculeFiche& fiche, const char* member)
{
    if (!fiche.is_object()) {
        throw std::runtime_error("fiche molécule qui n'est pas un objet");
    }
    const auto it = fiche.find(member);
    if (it == fiche.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("membre '") + member + "' qui n'est pas un texte");
    }
    std::string value = it->get<std::string>();
    return value.empty() ? std::nullopt : std::optional<std::string>(std::move(value));
}

// A list member: nothing when absent, null or empty; throws for another type.
std::optional<nlohmann::json> list_member(const MoleculeFiche& fiche, const char* member)
{
    const auto it = fiche.find(member);
    if (it == fiche.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_array()) {
        throw std::runtime_error(std::string("membre '") + member + "' qui n'est pas une liste");
    }
    return it->empty() ? std::nullopt : std::optional<nlohmann::json>(*it);
}

std::string effet_text(const nlohmann::json& effet, const char* member)
{
    if (!effet.is_object()) {
        throw std::runtime_error("effet indésirable qui n'est pas un objet");
    }
    const auto it = effet.find(member);
    if (it == effet.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("membre '") + member + "' qui n'est pas un texte");
    }
    return it->get<std::string>();
}

QString join(const QStringList& parts, const char* separator) { return parts.join(QString::fromUtf8(separator)); }

} // namespace

std::vector<std::string> _phrases(const std::optional<std::string>& text)
{
    static const QRegularExpression end(QStringLiteral("(?<=[.!?])\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    std::vector<std::string> sentences;
    for (const QString& piece : q(text.value_or("")).split(end)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            sentences.push_back(trimmed.toStdString());
        }
    }
    return sentences;
}

std::string _resume_prise(const MoleculeFiche& fiche)
{
    static const QRegularExpression clause_separator(QStringLiteral("\\s*[;:]\\s*"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    QStringList gathered;
    bool full = false;
    for (const std::string& sentence : _phrases(text_member(fiche, "schema_prise"))) {
        if (full) {
            break;
        }
        const QString phrase = q(sentence);
        if (phrase.contains(re_hors_sujet())) {
            continue;
        }
        for (QString clause : phrase.split(clause_separator)) {
            while (!clause.isEmpty() && (clause.front() == u' ' || clause.front() == u',')) {
                clause.remove(0, 1);
            }
            while (!clause.isEmpty() && (clause.back() == u' ' || clause.back() == u',')) {
                clause.chop(1);
            }
            if (clause.isEmpty() || clause.contains(re_dose()) || !clause.contains(re_admin())) {
                continue;
            }
            while (!clause.isEmpty() && (clause.back() == u'.' || clause.back() == u' ')) {
                clause.chop(1);
            }
            if (!clause.isEmpty()) {
                clause = clause.left(1).toUpper() + clause.mid(1);
            }
            gathered << clause;
            if (length_cp(gathered.join(u' ')) >= 90) {
                full = true;
                break;
            }
        }
    }
    QString result = gathered.join(QStringLiteral(". "));
    if (!result.isEmpty() && !result.endsWith(u'.')) {
        result += u'.';
    }
    if (length_cp(result) > static_cast<qsizetype>(RESUME_ECRAN_CHARS)) {
        QString cut = left_cp(result, static_cast<qsizetype>(RESUME_ECRAN_CHARS));
        const qsizetype blank = cut.lastIndexOf(u' ');
        if (blank >= 0) {
            cut.truncate(blank);
        }
        result = cut + QString::fromUtf8("…");
    }
    return result.toStdString();
}

std::string _resume_rythme(const MoleculeFiche& fiche)
{
    const QString schema = q(text_member(fiche, "schema_prise").value_or(""));
    for (const Rythme& row : rythmes()) {
        const QRegularExpressionMatch match = row.pattern.match(schema);
        if (!match.hasMatch()) {
            continue;
        }
        QString line = QString::fromUtf8(row.pieces[0]);
        for (int group = 1; group <= 2; ++group) {
            if (row.pieces[static_cast<std::size_t>(group)] == nullptr) {
                break;
            }
            line += match.captured(group) + QString::fromUtf8(row.pieces[static_cast<std::size_t>(group)]);
        }
        return line.toStdString();
    }
    return {};
}

std::string _ei_name(const nlohmann::json& effet)
{
    static const QRegularExpression mark(QStringLiteral("\\s*[\u2014(]"), QRegularExpression::UseUnicodePropertiesOption);
    const QString whole = q(effet_text(effet, "ei")).trimmed();
    const qsizetype at = whole.indexOf(mark);
    const QString head = (at >= 0 ? whole.left(at) : whole).trimmed();
    return (head.isEmpty() ? whole : head).toStdString();
}

std::vector<std::pair<std::string, std::string>> _resume_ecran(const MoleculeFiche& fiche)
{
    std::vector<std::pair<std::string, std::string>> lines;
    if (std::string prise = _resume_prise(fiche); !prise.empty()) {
        lines.emplace_back("Prise", std::move(prise));
    }
    if (std::string rythme = _resume_rythme(fiche); !rythme.empty()) {
        lines.emplace_back("Rythme", std::move(rythme));
    }
    QStringList names;
    if (const auto effets = list_member(fiche, "effets_indesirables")) {
        for (const auto& effet : *effets) {
            if (!effet_text(effet, "ei").empty()) {
                names << q(_ei_name(effet));
            }
        }
    }
    if (!names.isEmpty()) {
        QStringList shown;
        for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), EI_ECRAN_MAX); ++i) {
            QString name = names[i];
            name = name.left(name.indexOf(u',') >= 0 ? name.indexOf(u',') : name.size());
            const qsizetype et = name.indexOf(QStringLiteral(" et "));
            name = (et >= 0 ? name.left(et) : name).trimmed();
            shown << left_cp(name, 34);
        }
        QString line = join(shown, " · ");
        if (names.size() > static_cast<qsizetype>(EI_ECRAN_MAX)) {
            line += QStringLiteral("  (+%1 autres sur la fiche)").arg(names.size() - static_cast<qsizetype>(EI_ECRAN_MAX));
        }
        lines.emplace_back("À surveiller", line.toStdString());
    }
    return lines;
}

std::pair<std::string, std::string> _fiche_blocks(const MoleculeFiche& fiche)
{
    QStringList screen;
    for (const auto& [label, text] : _resume_ecran(fiche)) {
        // The sheet file is outside input: its texts are shown as text in the rich label.
        screen << QStringLiteral("<b>%1</b> %2").arg(q(label), q(text).toHtmlEscaped());
    }
    QStringList printed;
    if (const auto schema = text_member(fiche, "schema_prise")) {
        printed << QStringLiteral("Prise : ") + q(*schema);
    }
    if (const auto effets = list_member(fiche, "effets_indesirables")) {
        QStringList items;
        for (const auto& effet : *effets) {
            const std::string ei = effet_text(effet, "ei");
            if (!ei.empty()) {
                items << q(ei) + QStringLiteral(" (") + q(effet_text(effet, "conduite")) + QStringLiteral(")");
            }
        }
        printed << QString::fromUtf8("EI à surveiller — ") + items.join(QStringLiteral(" ; "));
    }
    if (const auto interactions = list_member(fiche, "interactions")) {
        QStringList items;
        for (const auto& interaction : *interactions) {
            if (!interaction.is_string()) {
                throw std::runtime_error("interaction qui n'est pas un texte");
            }
            items << q(interaction.get<std::string>());
        }
        printed << QStringLiteral("Interactions : ") + items.join(QStringLiteral(", "));
    }
    if (const auto grossesse = text_member(fiche, "grossesse_contraception")) {
        printed << QStringLiteral("Grossesse/contraception : ") + q(*grossesse);
    }
    if (const auto conduite = text_member(fiche, "conduite_vehicules")) {
        printed << QStringLiteral("Conduite : ") + q(*conduite);
    }
    return {join(screen, "<br>").toStdString(), join(printed, "   •   ").toStdString()};
}

std::optional<StatusBanner> anticancer_molecule_status(std::string_view text, const MoleculeFiches& fiches)
{
    const std::vector<const MoleculeFiche*> cited = fiches.anticancer_fiches_for(text);
    if (cited.empty()) {
        return cancer_class_status(text);
    }
    const bool several = cited.size() > 1;
    QStringList title_names;
    QStringList screen_parts;
    QStringList printed_parts;
    std::string single_billing;
    for (const MoleculeFiche* fiche : cited) {
        const QString name = q(text_member(*fiche, "brand").value_or(text_member(*fiche, "dci").value_or("")));
        const std::optional<std::string> billing = text_member(*fiche, "billing");
        title_names << (several && billing ? name + QStringLiteral(" (") + q(*billing) + QStringLiteral(")") : name);
        const auto [screen, printed] = _fiche_blocks(*fiche);
        if (several) {
            screen_parts << QStringLiteral("<b>") + name.toHtmlEscaped() + QString::fromUtf8("</b> — ") + q(screen);
            printed_parts << QStringLiteral("[") + name + QStringLiteral("] ") + q(printed);
        } else {
            screen_parts << q(screen);
            printed_parts << q(printed);
            single_billing = billing.value_or("");
        }
    }
    QString title;
    if (several) {
        title = QString::fromUtf8("%1 molécules — %2").arg(cited.size()).arg(title_names.join(QStringLiteral(", ")));
    } else {
        title = title_names.front() + (single_billing.empty() ? QString() : QString::fromUtf8(" · ") + q(single_billing));
    }
    screen_parts << QString::fromUtf8(
        "<i>Doses, conduite par effet indésirable, interactions et grossesse : fiche imprimée.</i>");
    return StatusBanner {.level = "schedule",
                         .title = title.toStdString(),
                         .message = join(screen_parts, "<br>").toStdString(),
                         .message_pdf = join(printed_parts, "\n\n").toStdString(),
                         .message_is_markup = true};
}

} // namespace velmora::entretien
