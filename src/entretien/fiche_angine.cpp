#include "entretien/fiche_angine.h"

#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_boxes.h"

namespace velmora::entretien {

namespace {

QString age_band_label(const std::optional<AgeBand>& band)
{
    return band ? texte(band->label) : QStringLiteral("—");
}

QString printed_weight(int weight)
{
    return weight > 0 ? QStringLiteral("+%1").arg(weight) : QString::number(weight);
}

} // namespace

std::filesystem::path build_mcisaac_pdf(const FicheMcIsaac& data, const std::filesystem::path& out_dir,
                                        const FicheOptions& options)
{
    const std::filesystem::path folder = dossier_fiche(out_dir, &default_output_dir_angine, options);
    PdfDoc doc(QStringLiteral("Velmora · TROD angine — score de McIsaac (aide à la décision)"),
               QStringLiteral("HAS / SPILF"), pdf_options(options));
    const QDateTime dt = fiche_date(data.date, options);

    const std::optional<AgeBand> band = data.age_band ? mcisaac_age_band(*data.age_band) : std::nullopt;
    const int score = data.score.value_or(compute_mcisaac_score(data.criteria, data.age_band));
    const StatusBanner reco = data.reco.value_or(mcisaac_recommendation(score, data.age_band));
    const QColor accent = (reco.level == "viral" || reco.level == "no_test") ? PdfDoc::GREEN : PdfDoc::AMBER;

    title_box(doc, QStringLiteral("FICHE TROD ANGINE — SCORE DE McISAAC"), PdfDoc::AMBER);
    doc.paragraph(QStringLiteral("Date : ") + date_heure_fr(dt),
                  {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 10});
    IdentityRows rows;
    for (const Champ& field : MCISAAC_FIELDS) {
        rows.emplace_back(texte(field.label), core::python_trimmed(texte(champ(data.champs, field.key))));
    }
    rows.emplace_back(QStringLiteral("Tranche d'âge (McIsaac)"), age_band_label(band));
    identity_box(doc, rows, PdfDoc::AMBER);

    doc.heading(QStringLiteral("Critères de McIsaac"), PdfDoc::AMBER);
    for (const Champ& criterion : MCISAAC_CRITERIA) {
        const auto it = data.criteria.find(criterion.key);
        checkbox(doc, it != data.criteria.end() && it->second, texte(criterion.label) + QStringLiteral("  (+1)"));
    }
    checkbox(doc, data.age_band.has_value(),
             QStringLiteral("Âge : ") + age_band_label(band) + QStringLiteral("  (")
                 + printed_weight(band ? band->weight : 0) + QStringLiteral(" point)"));
    doc.y += 12;

    doc.paragraph(QStringLiteral("Score de McIsaac : %1").arg(score),
                  {.font = doc.fonts.h2, .color = accent, .gap = 6});
    notice_box(doc, texte(reco.title), texte(reco.message), accent);

    const QString result = core::python_trimmed(texte(data.trod_result));
    titled_box(doc, QStringLiteral("Résultat du TROD angine"),
               result.isEmpty() ? QStringLiteral("Non réalisé") : result);

    doc.heading(QStringLiteral("Conseils délivrés"), PdfDoc::AMBER);
    for (const std::string_view line : ANGINE_CONSEILS) {
        doc.bullet(texte(line), std::nullopt, PdfDoc::AMBER);
    }
    if (!core::python_trimmed(texte(data.conseils)).isEmpty()) {
        doc.y += 6;
        titled_box(doc, QStringLiteral("Notes / conseils complémentaires"), texte(data.conseils));
    }
    doc.paragraph(texte(MCISAAC_SOURCE), {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 8});

    return enregistrer_fiche(doc, folder, "TROD_angine", champ(data.champs, "nom"), champ(data.champs, "prenom"), dt,
                             "[ENTRETIEN] Fiche TROD angine PDF générée dans ");
}

} // namespace velmora::entretien
