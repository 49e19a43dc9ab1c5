#include "renewal/formulaire_accord.h"

#include <array>

#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_boxes.h"
#include "renewal/renouv_log.h"

namespace velmora::renewal {

namespace {

using entretien::PdfDoc;

const QString INTRO = QStringLiteral(
    "Avec Tavelle, la pharmacie garde votre ordonnance et prépare vos médicaments avant chaque renouvellement : "
    "ils sont prêts quand vous passez, et vous êtes prévenu(e) quand ils le sont.");
const QString TITRE = QStringLiteral("J'accepte que la pharmacie :");
const std::array<QString, 2> CHOIX{
    QStringLiteral("conserve mon ordonnance (l'original ou sa copie numérisée) jusqu'à sa dernière délivrance, pour "
                   "préparer mes médicaments à l'avance ;"),
    QStringLiteral("utilise mon dossier patient (nom, date de naissance, numéro de téléphone, médicaments délivrés) "
                   "pour me contacter par SMS ou par téléphone : médicaments prêts, renouvellement à venir, nouvelle "
                   "ordonnance à prévoir."),
};
const QString DROITS = QStringLiteral("Je peux retirer cet accord à tout moment.");
const QString PIED = QStringLiteral("Document conservé par la pharmacie avec l'ordonnance.");
const QString FOOTER = QStringLiteral("Velmora · Tavelle · accord du patient");
const QString FAIT_A = QStringLiteral("Fait à ………………………………………………, le ……… / ……… / …………");

constexpr int BOITE_H = 230;
constexpr int BOITE_ECART = 30;

QString propre(const std::string& texte)
{
    return core::python_trimmed(core::qstring(texte));
}

QString ou_ligne(const std::string& texte)
{
    const QString valeur = propre(texte);
    return valeur.isEmpty() ? QString::fromUtf8(LIGNE_A_REMPLIR) : valeur;
}

void bloc_signatures(PdfDoc& doc)
{
    doc.ensure(BOITE_H + 50);
    const int haut = doc.y;
    const int largeur = (PdfDoc::INNER - BOITE_ECART) / 2;
    struct Boite {
        QString libelle;
        QString seconde;
    };
    const std::array<Boite, 2> boites{{
        {QStringLiteral("Signature du patient"), QStringLiteral("ou de son représentant légal")},
        {QStringLiteral("Cachet de la pharmacie"), QString()},
    }};
    for (int k = 0; k < 2; ++k) {
        const int x = PdfDoc::M + k * (largeur + BOITE_ECART);
        doc.draw().rounded_outline(x, haut, x + largeur, haut + BOITE_H, 10, PdfDoc::SLATE, 2);
        doc.draw().text(x + 14, haut + 10, boites[k].libelle, doc.fonts.label, PdfDoc::SLATE);
        if (!boites[k].seconde.isEmpty()) {
            doc.draw().text(x + 14, haut + 10 + PdfDoc::line_h(doc.fonts.label), boites[k].seconde, doc.fonts.small,
                            PdfDoc::GREY);
        }
    }
    doc.y = haut + BOITE_H + 14;
}

} // namespace

std::filesystem::path default_output_dir_accord(const platform::FolderInputs& inputs)
{
    return entretien::_outdir("Tavelle", inputs);
}

std::string ligne_pharmacie(const ConsentFormData& data)
{
    QStringList parties;
    for (const auto* valeur : {&data.pharmacie, &data.adresse_pharmacie}) {
        if (const QString texte = propre(*valeur); !texte.isEmpty()) {
            parties << texte;
        }
    }
    QString ligne = parties.join(QStringLiteral(" — "));
    if (const QString tel = propre(data.telephone_pharmacie); !tel.isEmpty()) {
        ligne += QStringLiteral(" · Tél. ") + tel;
    }
    return ligne.toStdString();
}

std::filesystem::path build_accord_pdf(const ConsentFormData& data, const std::optional<std::filesystem::path>& out_dir,
                                       const entretien::PdfDocOptions& doc_options,
                                       const platform::FolderInputs& inputs)
{
    const std::filesystem::path dossier = entretien::dossier_ecriture(
        out_dir && !out_dir->empty() ? *out_dir : default_output_dir_accord(inputs), inputs);
    PdfDoc doc(FOOTER, QString(), doc_options);
    const QDateTime quand = data.date.value_or(QDateTime::currentDateTime());

    if (const std::string pharmacie = ligne_pharmacie(data); !pharmacie.empty()) {
        doc.paragraph(QString::fromStdString(pharmacie),
                      {.font = doc.fonts.small, .color = PdfDoc::GREY, .indent = 0, .gap = 10});
    }
    entretien::title_box(doc, QString::fromUtf8(TITRE_ACCORD), PdfDoc::BLUE);
    entretien::identity_box(doc,
                            {{QStringLiteral("Nom"), ou_ligne(data.nom)},
                             {QStringLiteral("Prénom"), ou_ligne(data.prenom)},
                             {QStringLiteral("Date de naissance"), ou_ligne(data.naissance)},
                             {QStringLiteral("Téléphone portable"), ou_ligne(data.telephone)}},
                            PdfDoc::BLUE);
    doc.paragraph(INTRO, {.gap = 12});
    doc.heading(TITRE, PdfDoc::BLUE);
    for (const QString& choix : CHOIX) {
        entretien::checkbox(doc, false, choix, PdfDoc::BLUE);
        doc.y += 6;
    }
    doc.y += 6;
    doc.paragraph(DROITS, {.gap = 24});
    doc.paragraph(FAIT_A, {.gap = 16});
    bloc_signatures(doc);
    doc.paragraph(PIED, {.font = doc.fonts.small, .color = PdfDoc::GREY, .indent = 0, .gap = 4});

    const std::filesystem::path chemin = dossier
        / core::path_from_utf8(entretien::nom_fichier_fiche("Accord_Tavelle", propre(data.nom).toStdString(),
                                                            propre(data.prenom).toStdString(), quand));
    doc.save(chemin);
    renouv_log()->info("[RENOUV] formulaire d'accord généré");
    return chemin;
}

} // namespace velmora::renewal
