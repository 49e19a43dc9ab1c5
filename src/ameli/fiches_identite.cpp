#include "ameli/fiches_identite.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QString>
#include <QStringList>

#include "ameli/field_patterns.h"
#include "core/unicode_text.h"

namespace velmora::ameli {

namespace {

using ValueRule = std::function<std::string(const StepFormData&, const Maintenant&)>;

struct IdentityRow {
    QRegularExpression pattern;
    ValueRule value;
    bool patient = false; // the patient's own identity, which no other source overwrites
};

ValueRule key(const char* name)
{
    return [name = std::string(name)](const StepFormData& data, const Maintenant&) { return data.texte(name); };
}

// The identity table: a field belongs to the first row whose pattern matches its cleaned name.
const std::vector<IdentityRow>& IDENTITE()
{
    static const std::vector<IdentityRow> rows{
        {motif("^nom et pr[ée]nom"),
         [](const StepFormData& data, const Maintenant&) {
             return core::python_trimmed_utf8(data.texte("nom") + " " + data.texte("prenom"));
         },
         true},
        {motif("^pr[ée]nom"), key("prenom"), true},
        {motif("m[ée]decin prescripteur|^prescripteur"),
         [](const StepFormData& data, const Maintenant&) {
             const std::string prescripteur = data.texte("prescripteur");
             return prescripteur.empty() ? data.texte("medecin") : prescripteur;
         }},
        {motif("^nom (du |de la )?m[ée]decin|^nom m[ée]decin|m[ée]decin traitant"), key("medecin")},
        {motif("^nom (du )?pharmacien|pharmacien d[ée]sign[ée]|^pharmacien"), key("pharmacien")},
        {motif("^nom de la pharmacie"), key("pharmacie")},
        {motif("^nom\\b"), key("nom"), true},
        {motif("date de naissance|^n[ée] le"), key("naissance"), true},
        {motif("^[âa]ge\\b"), key("age")},
        {motif("^poids\\b"), key("poids")},
        {motif("^num identification|^n am\\b"), key("num_am"), true},
        {motif("immatricul|num[ée]ro secu|^n.?\\s*s[ée]cu|s[ée]curit[ée] sociale|\\bnir\\b"), key("num_secu"), true},
        {motif("r[ée]gime"), key("regime")},
        {motif("autres m[ée]dicaments prescrits|^autres traitements"), key("traitements")},
        {motif("compl[ée]ments alimentaires"), key("complements")},
        {motif("^historique"), key("historique")},
        {motif("d[ée]but (de )?traitement"), key("debut_traitement")},
        {motif("prescrits?\\b|^sp[ée]cialit[ée]|^m[ée]dicaments prescrits"), key("molecule")},
        {motif("^posologie"), key("posologie")},
        {motif("^date$|^date \\d+$|^date entretien|^date de l.entretien"),
         [](const StepFormData& data, const Maintenant& maintenant) {
             const QDateTime when = data.date ? *data.date : maintenant();
             return when.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
         }},
    };
    return rows;
}

const QRegularExpression& RE_ADRESSE()
{
    static const QRegularExpression pattern = motif("^adresse");
    return pattern;
}

const QRegularExpression& RE_ADRESSE_OFFICINE()
{
    static const QRegularExpression pattern = motif("_[23]$");
    return pattern;
}

bool is_text_field(const CatalogueField& c)
{
    return requis(c.nature, "nature") == "texte";
}

std::optional<std::size_t> identity_row(const std::string& cleaned)
{
    const std::vector<IdentityRow>& rows = IDENTITE();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (cherche(rows[i].pattern, cleaned)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

QDateTime maintenant_local()
{
    return QDateTime::currentDateTime();
}

std::string libelle_champ(const std::optional<std::string>& nom)
{
    static const QRegularExpression order_number(QStringLiteral("^\\d+\\s+"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    QString text = core::python_trimmed(QString::fromStdString(nom.value_or(std::string())));
    text.remove(order_number);
    return text.toStdString();
}

bool _identifie(const CatalogueField& c)
{
    if (!is_text_field(c)) {
        return false;
    }
    const std::string& name = requis(c.champ, "champ");
    if (cherche(RE_ADRESSE(), name)) {
        return true;
    }
    return identity_row(libelle_champ(name)).has_value();
}

bool _identite_patient(const CatalogueField& c)
{
    if (!_identifie(c)) {
        return false;
    }
    // A recognised field is an address line or belongs to an identity row.
    return cherche(RE_ADRESSE(), *c.champ) || IDENTITE()[*identity_row(libelle_champ(c.champ))].patient;
}

FormValues _valeurs_identite(const std::vector<CatalogueField>& liste_champs, const StepFormData& data,
                             const Maintenant& maintenant)
{
    std::map<std::size_t, std::vector<std::string>> groups;
    for (const CatalogueField& c : liste_champs) {
        if (!_identifie(c)) {
            continue;
        }
        const std::string& name = requis(c.champ, "champ");
        if (cherche(RE_ADRESSE(), name)) {
            continue;
        }
        if (const std::optional<std::size_t> row = identity_row(libelle_champ(name))) {
            groups[*row].push_back(name);
        }
    }
    FormValues out = FormValues::object();
    for (const auto& [row, names] : groups) {
        const std::string value = IDENTITE()[row].value(data, maintenant);
        if (value.empty()) {
            continue;
        }
        out[*std::min_element(names.begin(), names.end())] = value;
    }
    const FormValues lines = _adresses(liste_champs, data);
    for (const auto& [name, value] : lines.items()) {
        out[name] = value;
    }
    return out;
}

FormValues _adresses(const std::vector<CatalogueField>& liste_champs, const StepFormData& data)
{
    std::vector<std::string> patient;
    std::vector<std::string> pharmacie;
    for (const CatalogueField& c : liste_champs) {
        if (!is_text_field(c)) {
            continue;
        }
        const std::string& name = requis(c.champ, "champ");
        if (!cherche(RE_ADRESSE(), name)) {
            continue;
        }
        (cherche(RE_ADRESSE_OFFICINE(), name) ? pharmacie : patient).push_back(name);
    }
    FormValues out = FormValues::object();
    if (patient.empty() && pharmacie.empty()) {
        return out;
    }
    std::sort(patient.begin(), patient.end());
    std::sort(pharmacie.begin(), pharmacie.end());
    if (patient.empty()) {
        patient = std::move(pharmacie);
        pharmacie.clear();
    }
    for (const auto& [name, value] : repartir(patient, data.texte("adresse"))) {
        out[name] = value;
    }
    for (const auto& [name, value] : repartir(pharmacie, data.texte("adresse_pharmacie"))) {
        out[name] = value;
    }
    return out;
}

std::map<std::string, std::string> repartir(const std::vector<std::string>& cibles,
                                            const std::optional<std::string>& texte)
{
    std::map<std::string, std::string> out;
    if (cibles.empty() || !texte || texte->empty()) {
        return out;
    }
    QStringList pieces;
    for (const QString& piece : QString::fromStdString(*texte).split(QLatin1Char(','))) {
        const QString trimmed = core::python_trimmed(piece);
        if (!trimmed.isEmpty()) {
            pieces.append(trimmed);
        }
    }
    const qsizetype lines = static_cast<qsizetype>(cibles.size());
    if (pieces.size() > lines) {
        const QString last = pieces.mid(lines - 1).join(QStringLiteral(", "));
        pieces = pieces.mid(0, lines - 1);
        pieces.append(last);
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        out[cibles[static_cast<std::size_t>(i)]] = pieces[i].toStdString();
    }
    return out;
}

} // namespace velmora::ameli
