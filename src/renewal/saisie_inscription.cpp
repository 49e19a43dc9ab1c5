#include "renewal/saisie_inscription.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/unicode_text.h"
#include "identity/identity_normalise.h"

namespace velmora::renewal {

namespace {

bool chiffre(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A whole number given as an integer or as a text of decimal digits (sign and surrounding blanks allowed).
std::optional<long long> entier(const nlohmann::json& valeur)
{
    if (valeur.is_number_integer()) {
        return valeur.get<long long>();
    }
    if (!valeur.is_string()) {
        return std::nullopt;
    }
    const QString texte = core::python_trimmed(QString::fromStdString(valeur.get<std::string>()));
    static const QRegularExpression forme(QStringLiteral("^[+-]?[0-9]+$"));
    if (!forme.match(texte).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const long long n = texte.toLongLong(&ok);
    return ok ? std::optional<long long>(n) : std::nullopt;
}

bool entre(const std::optional<long long>& n, long long bas, long long haut)
{
    return n && *n >= bas && *n <= haut;
}

// Python's str.split() then " ".join: white space runs become one blank, none at the ends.
QString blancs_reduits(const QString& texte)
{
    QString sortie;
    bool blanc = false;
    for (const QChar c : texte) {
        if (core::is_python_space(c)) {
            blanc = !sortie.isEmpty();
            continue;
        }
        if (blanc) {
            sortie += QLatin1Char(' ');
            blanc = false;
        }
        sortie += c;
    }
    return sortie;
}

bool fin_de_ligne(char32_t c)
{
    switch (c) {
    case U'\n': case U'\r': case U'\v': case U'\f': case 0x1C: case 0x1D: case 0x1E: case 0x85: case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::string> prochaine_iso(std::string_view texte, const QDate& aujourd_hui)
{
    const QString saisie = core::python_trimmed(core::qstring(texte));
    if (saisie.isEmpty()) {
        return std::string();
    }
    QStringList morceaux;
    QString courant;
    for (const QChar c : saisie) {
        if (chiffre(c)) {
            courant += c;
        } else if (!courant.isEmpty()) {
            morceaux << courant;
            courant.clear();
        }
    }
    if (!courant.isEmpty()) {
        morceaux << courant;
    }
    if (morceaux.size() != 3) {
        return std::nullopt;
    }
    if (morceaux[0].size() != 4) {
        std::swap(morceaux[0], morceaux[2]);
    }
    if (morceaux[0].size() != 4) {
        return std::nullopt;
    }
    const QDate date(morceaux[0].toInt(), morceaux[1].toInt(), morceaux[2].toInt());
    if (!date.isValid() || date < aujourd_hui || date > aujourd_hui.addDays(PROCHAINE_MAX_J)) {
        return std::nullopt;
    }
    return date.toString(Qt::ISODate).toStdString();
}

std::optional<std::string> telephone_norme(std::string_view texte)
{
    const QString saisie = blancs_reduits(core::qstring(texte));
    if (saisie.isEmpty()) {
        return std::string();
    }
    std::string chiffres;
    for (const QChar c : saisie) {
        if (chiffre(c)) {
            chiffres += static_cast<char>(c.unicode());
        }
    }
    const bool plus = saisie.startsWith(QLatin1Char('+'));
    if (chiffres.size() == 10 && chiffres[0] == '0' && !plus) {
        std::string paires;
        for (std::size_t i = 0; i < 10; i += 2) {
            paires += (i ? " " : "") + chiffres.substr(i, 2);
        }
        return paires;
    }
    if (chiffres.starts_with("00")) {
        chiffres.erase(0, 2);
    } else if (!plus) {
        return std::nullopt;
    }
    if (chiffres.size() < 11 || chiffres.size() > 15) {
        return std::nullopt;
    }
    return "+" + chiffres;
}

std::string nettoyer_commentaire(std::string_view texte)
{
    const std::u32string points = core::qstring(texte).toStdU32String();
    QStringList lignes;
    std::u32string ligne;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!fin_de_ligne(points[i])) {
            ligne += points[i];
            continue;
        }
        if (points[i] == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n') {
            ++i;
        }
        lignes << blancs_reduits(QString::fromStdU32String(ligne));
        ligne.clear();
    }
    if (!ligne.empty()) {
        lignes << blancs_reduits(QString::fromStdU32String(ligne));
    }
    std::u32string entier_texte = core::python_trimmed(lignes.join(QLatin1Char('\n'))).toStdU32String();
    if (entier_texte.size() > static_cast<std::size_t>(COMMENTAIRE_MAX)) {
        entier_texte.resize(COMMENTAIRE_MAX);
    }
    return core::python_trimmed(QString::fromStdU32String(entier_texte)).toStdString();
}

std::string valider(std::string_view nom, std::string_view prenom, std::string_view naissance,
                    const nlohmann::json& rythme, const nlohmann::json& restants, std::string_view prochaine,
                    std::string_view telephone, const QDate& aujourd_hui)
{
    if (core::python_trimmed(core::qstring(nom)).isEmpty() || core::python_trimmed(core::qstring(prenom)).isEmpty()
        || identity::norm_naissance(core::qstring(naissance)).isEmpty()) {
        return "identite";
    }
    if (!entre(entier(rythme), 7, 180) || !entre(entier(restants), 1, 12)) {
        return "reglage";
    }
    if (!prochaine_iso(prochaine, aujourd_hui)) {
        return "prochaine";
    }
    if (!telephone_norme(telephone)) {
        return "telephone";
    }
    return "";
}

} // namespace velmora::renewal
