#include "ameli/ameli_util.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <variant>

#include <QString>

#include "ameli/step_answers.h"
#include "ameli/unicode_forms.h"
#include "core/unicode_text.h"

namespace velmora::ameli {

const std::string& requis(const std::optional<std::string>& member, const char* name)
{
    if (!member) {
        throw std::runtime_error(std::string("champ du catalogue sans '") + name + "'");
    }
    return *member;
}

const std::vector<std::string>& requis(const std::optional<std::vector<std::string>>& member, const char* name)
{
    if (!member) {
        throw std::runtime_error(std::string("champ du catalogue sans '") + name + "'");
    }
    return *member;
}

std::string StepFormData::texte(const std::string& key) const
{
    const auto it = valeurs.find(key);
    return it == valeurs.end() ? std::string() : it->second;
}

std::string StepFormData::note(const std::string& key) const
{
    return core::visibly_trimmed_utf8(texte(key));
}

} // namespace velmora::ameli

namespace velmora::ameli::util {

namespace {

bool is_open(const StepItem& item)
{
    return item.ouvert;
}

} // namespace

std::optional<bool> reponse_donnee(const StepFormData& data, const Answers& rep, const QuestionKey& cle)
{
    if (data._ouinon) {
        if (const auto it = data._ouinon->find(cle); it != data._ouinon->end()) {
            return it->second;
        }
    }
    const auto it = rep.find(cle);
    const bool* ticked = it == rep.end() ? nullptr : std::get_if<bool>(&it->second);
    return ticked != nullptr && *ticked ? std::optional<bool>(true) : std::nullopt;
}

namespace {

QString without_trailing(QString text, const QString& characters)
{
    while (!text.isEmpty() && characters.contains(text.back())) {
        text.chop(1);
    }
    return text;
}

QString first_code_points(const QString& text, qsizetype count)
{
    const QList<uint> ucs4 = text.toUcs4();
    if (ucs4.size() <= count) {
        return text;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), count);
}

} // namespace

StepSpec construire(const std::string& titre, const std::vector<FormId>& fiches,
                    const std::vector<std::pair<std::string, StepItems>>& groupes, bool girerd)
{
    StepSpec step;
    step.label = titre;
    step.girerd = girerd;
    for (const auto& [title, items] : groupes) {
        if (items.empty()) {
            continue;
        }
        StepGroup group{.title = title};
        for (const StepItemRef& item : items) {
            if (!item) {
                throw std::invalid_argument("question absente");
            }
            group.labels.push_back(item->libelle);
        }
        step.groups.push_back(std::move(group));
        step._ouinon.push_back(items);
    }
    for (const FormId& fiche : fiches) {
        step._ameli.push_back(FormEntry{.fiche = fiche});
    }
    return step;
}

Answers reponses(const StepSpec& step, const StepFormData& data, const std::map<QuestionKey, std::string>* panel_ouverts)
{
    Answers rep;
    for (std::size_t gi = 0; gi < step._ouinon.size(); ++gi) {
        static const std::vector<bool> none;
        const std::vector<bool>& coches = gi < data.checklists.size() ? data.checklists[gi].coches : none;
        const StepItems& items = step._ouinon[gi];
        for (std::size_t ii = 0; ii < items.size(); ++ii) {
            const StepItem& item = *items[ii];
            if (is_open(item)) {
                rep[item.cle] = std::string();
            } else {
                rep[item.cle] = ii < coches.size() && coches[ii];
            }
        }
    }
    if (data._ouverts) {
        for (const auto& [key, text] : *data._ouverts) {
            rep[key] = core::visibly_trimmed_utf8(text);
        }
    }
    if (panel_ouverts != nullptr) {
        for (const auto& [key, text] : *panel_ouverts) {
            rep[key] = core::visibly_trimmed_utf8(text);
        }
    }
    for (const StepItems& items : step._ouinon) {
        for (const StepItemRef& item : items) {
            if (!is_open(*item) || !item->detaille) {
                continue;
            }
            const auto detail = rep.find(item->cle);
            const std::string* text = detail == rep.end() ? nullptr : std::get_if<std::string>(&detail->second);
            const std::optional<bool> answer
                = reponse::effective(reponse_donnee(data, rep, *item->detaille), text == nullptr ? "" : *text);
            if (answer) {
                rep[*item->detaille] = *answer;
            }
        }
    }
    return rep;
}

std::map<std::string, std::vector<std::string>> etats_par_champ(const std::vector<CatalogueField>& catalogue)
{
    std::map<std::string, std::vector<std::string>> out;
    for (const CatalogueField& field : catalogue) {
        if (field.etats && !field.etats->empty()) {
            out[requis(field.champ, "champ")] = *field.etats;
        }
    }
    return out;
}

std::optional<std::string> cocher(const std::map<std::string, std::vector<std::string>>& etats,
                                  const std::string& champ, bool favorable)
{
    const auto it = etats.find(champ);
    if (it == etats.end() || it->second.empty()) {
        return std::nullopt;
    }
    return favorable ? it->second.front() : it->second.back();
}

std::string court(const std::optional<std::string>& texte, int limite)
{
    const QString normalised = collapse_spaces(QString::fromStdString(texte.value_or(std::string())));
    if (code_points(normalised) <= limite) {
        return normalised.toStdString();
    }
    QString cut = first_code_points(normalised, std::max(limite, 0));
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 0) {
        cut.truncate(space);
    }
    cut = without_trailing(cut, QStringLiteral(" ,;:."));
    return (cut + QStringLiteral("...")).toStdString();
}

bool acquis(const Answers& rep, const QuestionKey& cle)
{
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return false;
    }
    if (const bool* b = std::get_if<bool>(&it->second)) {
        return *b;
    }
    return !std::get<std::string>(it->second).empty();
}

std::vector<std::string> liste_manques(const StepItems& items, const Answers& rep, int maxi)
{
    static const std::array<QString, 7> prefixes{
        QStringLiteral("le patient sait-il "), QStringLiteral("le patient connait-il "),
        QStringLiteral("le patient connaît-il "), QStringLiteral("sait-il "), QStringLiteral("connaît-il "),
        QStringLiteral("le patient "), QStringLiteral("a-t-il ")};
    std::vector<std::string> out;
    for (const StepItemRef& item : items) {
        if (is_open(*item) || acquis(rep, item->cle)) {
            continue;
        }
        QString text = without_trailing(QString::fromStdString(item->libelle), QStringLiteral(" ?.")).toLower();
        for (const QString& prefix : prefixes) {
            if (text.startsWith(prefix)) {
                text = text.mid(prefix.size());
                break;
            }
        }
        out.push_back(first_code_points(text, 58).toStdString());
    }
    if (static_cast<int>(out.size()) > std::max(maxi, 0)) {
        out.resize(static_cast<std::size_t>(std::max(maxi, 0)));
    }
    return out;
}

std::string bilan_connaissances(const StepItems& items, const Answers& rep)
{
    StepItems fermes;
    std::copy_if(items.begin(), items.end(), std::back_inserter(fermes),
                 [](const StepItemRef& item) { return !is_open(*item); });
    if (fermes.empty()) {
        return {};
    }
    const auto acquired = std::count_if(fermes.begin(), fermes.end(),
                                        [&](const StepItemRef& item) { return acquis(rep, item->cle); });
    const std::vector<std::string> manques = liste_manques(fermes, rep);
    std::string head = std::to_string(acquired) + "/" + std::to_string(fermes.size()) + " acquis.";
    if (manques.empty()) {
        return head + " Points de la fiche tous maitrises.";
    }
    std::string joined;
    for (const std::string& point : manques) {
        joined += (joined.empty() ? "" : " ; ") + point;
    }
    return head + " A renforcer : " + joined + ".";
}

std::string sans_typographie(const std::string& texte)
{
    static const std::array<std::pair<QString, QString>, 8> table{{
        {QString(QChar(0x2019)), QStringLiteral("'")},
        {QString(QChar(0x2013)), QStringLiteral("-")},
        {QString(QChar(0x2014)), QStringLiteral("-")},
        {QString(QChar(0x2026)), QStringLiteral("...")},
        {QString(QChar(0x2248)), QStringLiteral("environ ")},
        {QString(QChar(0x2022)), QStringLiteral("-")},
        {QString(QChar(0x00B7)), QStringLiteral("-")},
        {QString(QChar(0x00D7)), QStringLiteral("x")},
    }};
    QString text = QString::fromStdString(texte);
    for (const auto& [from, to] : table) {
        text.replace(from, to);
    }
    return nfc(text).toStdString();
}

} // namespace velmora::ameli::util
