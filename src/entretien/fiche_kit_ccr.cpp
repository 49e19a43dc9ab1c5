#include "entretien/fiche_kit_ccr.h"

#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_boxes.h"

namespace velmora::entretien {

namespace fiche_kit_ccr_detail {

constexpr int SIGNATURE_H = 190;
constexpr int SIGNATURE_GAP = 30;

QString pharmacy_line(const FicheKitCcr& data)
{
    QStringList parts;
    for (const std::string& part : {data.pharmacie, data.adresse_pharmacie}) {
        if (QString trimmed = core::python_trimmed(texte(part)); !trimmed.isEmpty()) {
            parts.push_back(std::move(trimmed));
        }
    }
    return parts.join(QStringLiteral(" — "));
}

IdentityRows identity_rows(const FicheKitCcr& data)
{
    IdentityRows rows;
    for (const Champ& field : KIT_CCR_FIELDS) {
        rows.emplace_back(texte(field.label), core::python_trimmed(texte(champ(data.champs, field.key))));
    }
    if (!rows.back().second.isEmpty()) {
        rows.back().second += QStringLiteral(" ans");
    }
    return rows;
}

void outcome_notice(PdfDoc& doc, const KitCcrVerdict& verdict, bool remis, const QDateTime& dt)
{
    if (remis) {
        notice_box(doc, QStringLiteral("KIT REMIS — patient éligible"),
                   QStringLiteral("Les trois attestations ont été cochées. Prochain dépistage à partir du ")
                       + detail::_kit_ccr_prochain(dt).toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('.'),
                   PdfDoc::GREEN);
        return;
    }
    const bool serious = verdict.level == "symptomes" || verdict.level == "antecedents";
    notice_box(doc, QStringLiteral("KIT NON REMIS — ") + texte(verdict.titre), texte(verdict.texte),
               serious ? PdfDoc::RED : PdfDoc::AMBER);
}

void signature_boxes(PdfDoc& doc)
{
    doc.ensure(SIGNATURE_H + 50);
    const int y0 = doc.y + 6;
    constexpr int half = (PdfDoc::INNER - SIGNATURE_GAP) / 2;
    struct Box {
        QString title;
        QString subtitle;
    };
    const std::array<Box, 2> boxes {{
        {QStringLiteral("Signature du patient"), QStringLiteral("certifie l'exactitude de ses réponses")},
        {QStringLiteral("Pharmacien : nom, cachet et signature"), QString()},
    }};
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const int left = PdfDoc::M + static_cast<int>(k) * (half + SIGNATURE_GAP);
        doc.draw().rounded_outline(left, y0, left + half, y0 + SIGNATURE_H, 10, PdfDoc::SLATE, 2);
        doc.draw().text(left + 14, y0 + 10, boxes[k].title, doc.fonts.label, PdfDoc::SLATE);
        if (!boxes[k].subtitle.isEmpty()) {
            doc.draw().text(left + 14, y0 + 10 + PdfDoc::line_h(doc.fonts.label), boxes[k].subtitle, doc.fonts.small,
                            PdfDoc::GREY);
        }
    }
    doc.y = y0 + SIGNATURE_H + 14;
}

} // namespace fiche_kit_ccr_detail

namespace detail {

QDateTime _kit_ccr_prochain(const QDateTime& d)
{
    const QDate date = d.date();
    QDate next(date.year() + 2, date.month(), date.day());
    if (!next.isValid()) {
        next = QDate(date.year() + 2, 2, 28);
    }
    return QDateTime(next, d.time(), d.timeSpec());
}

} // namespace detail

std::filesystem::path build_kit_ccr_pdf(const FicheKitCcr& data, const std::filesystem::path& out_dir,
                                        const FicheOptions& options)
{
    using namespace fiche_kit_ccr_detail;
    const std::filesystem::path folder = dossier_fiche(out_dir, &default_output_dir_kit_ccr, options);
    PdfDoc doc(QStringLiteral("Velmora · Questionnaire de remise du kit de dépistage du cancer colorectal"), QString(),
               pdf_options(options));
    const QDateTime dt = fiche_date(data.date, options);
    const KitCcrVerdict verdict = data.verdict.value_or(
        kit_ccr_verdict(data.coches, data.aucun, std::optional<std::string>(champ(data.champs, "age"))));
    const bool remis = data.remis && verdict.level == "eligible";

    title_box(doc, QStringLiteral("REMISE DU KIT DE DÉPISTAGE COLORECTAL"), PdfDoc::BLUE);
    QString date_line = QStringLiteral("Questionnaire rempli le ") + date_heure_fr(dt);
    if (const QString pharmacy = pharmacy_line(data); !pharmacy.isEmpty()) {
        date_line += QStringLiteral(" · ") + pharmacy;
    }
    doc.paragraph(date_line, {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 10});
    identity_box(doc, identity_rows(data), PdfDoc::BLUE);
    outcome_notice(doc, verdict, remis, dt);
    doc.y += 4;

    for (std::size_t q = 0; q < KIT_CCR_QUESTIONS.size(); ++q) {
        const QuestionKitCcr& question = KIT_CCR_QUESTIONS[q];
        doc.heading(QStringLiteral("%1. ").arg(q + 1) + texte(question.titre), PdfDoc::BLUE);
        const auto ticked = data.coches.find(question.key);
        for (const Champ& item : question.items) {
            const bool on = ticked != data.coches.end() && ticked->second.contains(item.key);
            checkbox(doc, on, texte(item.label), PdfDoc::RED, doc.fonts.small);
        }
        const auto attested = data.aucun.find(question.key);
        checkbox(doc, attested != data.aucun.end() && attested->second, texte(question.aucun), PdfDoc::GREEN,
                 doc.fonts.body_b);
        doc.y += 8;
    }

    if (remis) {
        doc.heading(QStringLiteral("Informations données au patient"), PdfDoc::BLUE);
        for (std::size_t i = 0; i < 3; ++i) {
            doc.bullet(texte(KIT_CCR_REMISE[i]), std::nullopt, PdfDoc::BLUE);
        }
        doc.y += 8;
    }

    signature_boxes(doc);
    doc.paragraph(QStringLiteral("Document conservé par la pharmacie. Il ne remplace pas la fiche d'identification "
                                 "jointe au kit, à remplir par le patient."),
                  {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 4});

    return enregistrer_fiche(doc, folder, "Kit_depistage_colorectal", champ(data.champs, "nom"),
                             champ(data.champs, "prenom"), dt,
                             "[ENTRETIEN] Attestation kit colorectal PDF générée dans ");
}

} // namespace velmora::entretien
