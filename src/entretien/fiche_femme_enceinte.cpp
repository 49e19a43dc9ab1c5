#include "entretien/fiche_femme_enceinte.h"

#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_boxes.h"

namespace velmora::entretien {

QColor couleur_statut_coqueluche(std::string_view level)
{
    if (level == "now") {
        return PdfDoc::GREEN;
    }
    if (level == "schedule") {
        return PdfDoc::AMBER;
    }
    return PdfDoc::SLATE;
}

std::filesystem::path build_femme_enceinte_pdf(const FicheFemmeEnceinte& data, const std::filesystem::path& out_dir,
                                               const FicheOptions& options)
{
    const std::filesystem::path folder = dossier_fiche(out_dir, &default_output_dir_fe, options);
    PdfDoc doc(QStringLiteral("Velmora · Entretien d'accompagnement de la femme enceinte (acte EFE)"),
               QStringLiteral("ameli — ANSM"), pdf_options(options));
    const QDateTime dt = fiche_date(data.date, options);

    title_box(doc, QStringLiteral("FICHE ENTRETIEN FEMME ENCEINTE"), PdfDoc::ROSE);
    doc.paragraph(QStringLiteral("Date de l'entretien : ") + date_heure_fr(dt),
                  {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 10});
    IdentityRows rows;
    for (const Champ& field : FE_FIELDS) {
        rows.emplace_back(texte(field.label), core::python_trimmed(texte(champ(data.champs, field.key))));
    }
    identity_box(doc, rows, PdfDoc::ROSE);
    doc.paragraph(texte(FE_INTRO), {.font = doc.fonts.body_b, .color = PdfDoc::DARK, .gap = 14});

    if (data.vaccine_status) {
        notice_box(doc, texte(data.vaccine_status->title), texte(data.vaccine_status->message),
                   couleur_statut_coqueluche(data.vaccine_status->level));
    }

    for (const ChecklistEntry& checklist : data.checklists) {
        doc.heading(texte(checklist.titre), PdfDoc::ROSE);
        for (std::size_t i = 0; i < checklist.items.size(); ++i) {
            checkbox(doc, i < checklist.coches.size() && checklist.coches[i], texte(checklist.items[i]));
        }
        doc.y += 10;
    }

    for (const BlocTextes& block : FE_INFO_BLOCKS) {
        doc.heading(texte(block.titre), PdfDoc::ROSE);
        for (const std::string_view line : block.lignes) {
            doc.bullet(texte(line), std::nullopt, PdfDoc::ROSE);
        }
        doc.y += 10;
    }

    titled_box(doc, QStringLiteral("Conclusions de l'entretien"), texte(data.conclusions));
    titled_box(doc, QStringLiteral("Points de vigilance / orientations"), texte(data.alertes));
    titled_box(doc, QStringLiteral("Conseils délivrés et documents remis"), texte(data.actions));

    return enregistrer_fiche(doc, folder, "Entretien_femme_enceinte", champ(data.champs, "nom"),
                             champ(data.champs, "prenom"), dt, "[ENTRETIEN] Fiche femme enceinte PDF générée dans ");
}

} // namespace velmora::entretien
