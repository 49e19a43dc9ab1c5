#include "vouchers/bon_vaccin_pdf.h"

#include <stdexcept>

#include <QRegularExpression>
#include <QString>
#include <qpdf/QPDF.hh>

#include "ameli/ameli_apparence.h"
#include "ameli/ameli_pdf.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "vouchers/ecriture_bon.h"
#include "vouchers/nir.h"

namespace velmora::vouchers {

namespace {

namespace ap = ameli::apparence;

template <class Peigne>
std::vector<double> bords(const Peigne& peigne)
{
    return {peigne.begin(), peigne.end()};
}

void ajouter(std::vector<Boite>& out, std::vector<Boite> autres)
{
    out.insert(out.end(), autres.begin(), autres.end());
}

} // namespace

std::filesystem::path gabarit_bon_vaccin(const std::filesystem::path& dossier_ameli)
{
    return dossier_ameli / "bon_vaccin" / "bon_vaccin_611_2023.pdf";
}

std::vector<Boite> _peigne(const std::vector<double>& bords_peigne, double y, std::string_view texte)
{
    std::vector<Boite> out;
    // Made printable first, so that no comb box is given to a character the print drops.
    const QString caracteres = core::printable_text(core::qstring(texte));
    const qsizetype cases = static_cast<qsizetype>(bords_peigne.size()) - 1;
    for (qsizetype i = 0; i < caracteres.size() && i < cases; ++i) {
        const std::string c = QString(caracteres.at(i)).toStdString();
        const double a = bords_peigne[static_cast<std::size_t>(i)];
        const double b = bords_peigne[static_cast<std::size_t>(i) + 1];
        const double g = a + (b - a - ap::_largeur(c, TAILLE_PEIGNE)) / 2;
        out.push_back({g, y - 1.6, b, y + 8, c, true, std::nullopt});
    }
    return out;
}

std::vector<Boite> _cadre(const CadreTexte& cadre, const std::vector<std::string>& paragraphes, double taille)
{
    std::vector<std::string> textes;
    for (const std::string& p : paragraphes) {
        const std::string propre = core::python_trimmed_utf8(p);
        if (!propre.empty()) {
            textes.push_back(ameli::texte_sur(propre));
        }
    }
    if (textes.empty()) {
        return {};
    }
    const double largeur = cadre.x1 - cadre.x0;
    const double hauteur = cadre.y1 - cadre.y0;
    std::vector<std::string> lignes;
    while (true) {
        lignes.clear();
        for (const std::string& t : textes) {
            const auto l = ap::_decouper(t, largeur, taille);
            lignes.insert(lignes.end(), l.begin(), l.end());
        }
        if (static_cast<double>(lignes.size()) * taille * ap::INTERLIGNE <= hauteur || taille <= 6) {
            break;
        }
        taille -= 0.5;
    }
    std::vector<Boite> out;
    double base = cadre.y1 - taille;
    for (const std::string& ligne : lignes) {
        if (base < cadre.y0 - 1) {
            break;
        }
        out.push_back({cadre.x0, base - 1.6, cadre.x1, base + taille, ligne, true, taille});
        base -= taille * ap::INTERLIGNE;
    }
    return out;
}

std::string _chiffres_date(std::string_view valeur)
{
    static const QRegularExpression JMA(QStringLiteral("\\A([0-9]{1,2})[^0-9]([0-9]{1,2})[^0-9]([0-9]{4})\\z"));
    static const QRegularExpression ISO(QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})\\z"));
    const QString texte = core::python_trimmed(core::qstring(valeur));
    if (const auto m = JMA.match(texte); m.hasMatch()) {
        return QStringLiteral("%1%2%3")
            .arg(m.captured(1).toInt(), 2, 10, QLatin1Char('0'))
            .arg(m.captured(2).toInt(), 2, 10, QLatin1Char('0'))
            .arg(m.captured(3))
            .toStdString();
    }
    if (const auto m = ISO.match(texte); m.hasMatch()) {
        return (m.captured(3) + m.captured(2) + m.captured(1)).toStdString();
    }
    return {};
}

std::string structure_officine(const nlohmann::ordered_json& ctx)
{
    const auto lire = [&ctx](const char* cle) {
        return core::python_trimmed_utf8(core::py_text_if_truthy(ctx, cle));
    };
    const std::string telephone = lire("telephone_pharmacie");
    std::string out;
    for (const std::string& piece : {lire("pharmacie"), lire("adresse_pharmacie"),
                                     telephone.empty() ? std::string() : "Tél. " + telephone}) {
        if (!piece.empty()) {
            out += out.empty() ? piece : " — " + piece;
        }
    }
    return out;
}

std::vector<Boite> boites(const VoucherData& d)
{
    std::vector<Boite> out;
    const std::string nir = d.texte("nir");
    const auto [normalise, valide] = normaliser_nir(nir);
    if (valide) {
        ajouter(out, _peigne(bords(PEIGNE_NIR), Y_NIR, normalise.substr(0, 13)));
        ajouter(out, _peigne(bords(PEIGNE_CLE), Y_NIR, normalise.substr(13)));
    } else if (!nir.empty()) {
        std::vector<double> joint = bords(PEIGNE_NIR);
        joint.insert(joint.end(), PEIGNE_CLE.begin() + 1, PEIGNE_CLE.end());
        QString sans_blancs;
        for (const QChar c : core::qstring(nir)) {
            if (!core::is_python_space(c)) {
                sans_blancs.append(c);
            }
        }
        ajouter(out, _peigne(joint, Y_NIR, sans_blancs.toStdString()));
    }
    if (const std::string texte = beneficiaire(d.texte("nom"), d.texte("prenom")); !texte.empty()) {
        const Ligne l = LIGNE_BENEFICIAIRE;
        out.push_back({l.x, l.y + 1.0, l.x1, l.y + 12, texte, true, std::nullopt});
    }
    if (const std::string date = _chiffres_date(d.texte("naissance")); !date.empty()) {
        ajouter(out, _peigne(bords(PEIGNE_NAISSANCE), Y_NAISSANCE, date));
    }
    if (const std::string rang = core::python_trimmed_utf8(d.texte("rang")); !rang.empty()) {
        out.push_back({X_RANG, Y_NAISSANCE - 1.6, X_RANG + 60, Y_NAISSANCE + 8, "rang " + rang, true, std::nullopt});
    }
    if (const std::string org = formater_organisme(d.texte("organisme")); !org.empty()) {
        const Ligne l = LIGNE_ORGANISME;
        out.push_back({l.x, l.y + 1.0, l.x1, l.y + 12, org, true, std::nullopt});
    }
    if (const std::string vaccin = d.texte("vaccin"); !vaccin.empty()) {
        ajouter(out, _cadre(CADRE_SPECIALITE, {vaccin}));
    }
    ajouter(out, _cadre(CADRE_PRESCRIPTEUR, {d.texte("prescripteur"), d.texte("structure"), d.texte("identifiant")}));
    if (const std::string date = _chiffres_date(d.texte("date_prescription")); !date.empty()) {
        ajouter(out, _peigne(bords(PEIGNE_PRESCRIPTION), Y_PRESCRIPTION, date));
    }
    return out;
}

std::filesystem::path build_bon_vaccin_pdf(const VoucherData& d, const std::filesystem::path& dossier,
                                           const std::filesystem::path& gabarit, const QDateTime& maintenant)
{
    return en_echec_sans_chemin(dossier, [&] {
        QPDF document;
        _surimpression(document, premiere_page(document, gabarit), boites(d));
        const std::filesystem::path chemin = chemin_bon(dossier, "bon_vaccin", maintenant);
        ecrire_bon(document, chemin);
        core::logger("velmora.entretien")
            ->info("[ENTRETIEN] Bon vaccin (hors grippe) généré dans {}", nom_dossier(dossier));
        return chemin;
    });
}

} // namespace velmora::vouchers
