#include "entretien/fiche_cystite.h"

#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_boxes.h"

namespace velmora::entretien {

namespace {

struct VerdictNotice {
    QString title;
    QColor color;
};

VerdictNotice verdict_notice(const std::string& level)
{
    if (level == "urgence") {
        return {QStringLiteral("Urgence — pas de test"), PdfDoc::RED};
    }
    if (level == "exclusion") {
        return {QStringLiteral("Non éligible au test à l'officine"), PdfDoc::AMBER};
    }
    return {QStringLiteral("Éligible au test"), PdfDoc::GREEN};
}

QString result_label(const std::optional<std::string>& resultat)
{
    if (resultat) {
        for (const Champ& row : CYSTITE_RESULTATS) {
            if (row.key == *resultat) {
                return texte(row.label);
            }
        }
    }
    return QStringLiteral("Non réalisé");
}

template <std::size_t N>
void criteria_boxes(PdfDoc& doc, const std::array<CritereCystite, N>& table,
                    const std::set<std::string, std::less<>>& checked)
{
    for (const CritereCystite& row : table) {
        checkbox(doc, checked.contains(row.key), texte(row.detail));
    }
}

} // namespace

std::filesystem::path build_cystite_pdf(const FicheCystite& data, const std::filesystem::path& out_dir,
                                        const FicheOptions& options)
{
    const std::filesystem::path folder = dossier_fiche(out_dir, &default_output_dir_cystite, options);
    PdfDoc doc(QStringLiteral("Velmora · TROD cystite — vérifications avant bandelette"), QStringLiteral("ameli 2024"),
               pdf_options(options));
    const QDateTime dt = fiche_date(data.date, options);
    const CystiteVerdict verdict = cystite_eligibility(data.checked);
    const std::optional<std::string> resultat = verdict.level == "eligible" ? data.resultat : std::nullopt;
    const std::optional<CystiteConduite> conduite = cystite_conduite(resultat);

    title_box(doc, QStringLiteral("FICHE TROD CYSTITE"), PdfDoc::VIOLET);
    doc.paragraph(QStringLiteral("Date : ") + date_heure_fr(dt),
                  {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 10});
    IdentityRows rows;
    for (const Champ& field : CYSTITE_FIELDS) {
        rows.emplace_back(texte(field.label), core::python_trimmed(texte(champ(data.champs, field.key))));
    }
    identity_box(doc, rows, PdfDoc::VIOLET);

    doc.heading(QStringLiteral("Signes de gravité (urgence)"), PdfDoc::VIOLET);
    criteria_boxes(doc, CYSTITE_URGENCE, data.checked);
    doc.heading(QStringLiteral("Autres critères d'exclusion"), PdfDoc::VIOLET);
    criteria_boxes(doc, CYSTITE_EXCLUSIONS, data.checked);
    doc.y += 12;

    const VerdictNotice notice = verdict_notice(verdict.level);
    notice_box(doc, notice.title, texte(verdict.text), notice.color);
    titled_box(doc, QStringLiteral("Résultat de la bandelette (leucocytes + nitrites)"), result_label(resultat));
    if (conduite) {
        const QString message = texte(conduite->text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        notice_box(doc, QStringLiteral("Conduite à tenir — ") + texte(conduite->acte), message,
                   conduite->level == "pos" ? PdfDoc::VIOLET : PdfDoc::AMBER);
    }

    doc.heading(QStringLiteral("Informations remises à la patiente"), PdfDoc::VIOLET);
    for (const std::string_view line : CYSTITE_CONSEILS) {
        doc.bullet(texte(line), std::nullopt, PdfDoc::VIOLET);
    }
    if (!core::python_trimmed(texte(data.conseils)).isEmpty()) {
        doc.y += 6;
        titled_box(doc, QStringLiteral("Notes"), texte(data.conseils));
    }
    doc.paragraph(texte(CYSTITE_SOURCE), {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 8});

    return enregistrer_fiche(doc, folder, "TROD_cystite", champ(data.champs, "nom"), champ(data.champs, "prenom"), dt,
                             "[ENTRETIEN] Fiche TROD cystite PDF générée dans ");
}

} // namespace velmora::entretien
