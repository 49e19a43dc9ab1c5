#include "entretien/fiche_opioides.h"

#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_boxes.h"

namespace velmora::entretien {

namespace fiche_opioides_detail {

const QColor GRID_SEPARATOR {220, 226, 235};
const QColor CELL_OUTLINE {190, 198, 210};

IdentityRows identity_rows(const FicheOpioides& data)
{
    IdentityRows rows;
    for (const Champ& field : PATIENT_FIELDS) {
        rows.emplace_back(texte(field.label), core::python_trimmed(texte(champ(data.champs, field.key))));
    }
    if (const std::string& coordonnees = champ(data.champs, "coordonnees"); !coordonnees.empty()) {
        rows.insert(rows.begin() + 3, {QStringLiteral("Coordonnées"), texte(coordonnees)});
    }
    return rows;
}

void alert_band(PdfDoc& doc, int score)
{
    const int bh = PdfDoc::line_h(doc.fonts.label) + 16;
    doc.draw().rounded_fill(PdfDoc::M, doc.y, PdfDoc::W - PdfDoc::M, doc.y + bh, 8, PdfDoc::RED);
    const QString text
        = QStringLiteral("VIGILANCE — RISQUE DE MÉSUSAGE (score POMI %1/5) · alerter le prescripteur via MSS")
              .arg(score);
    const double x = PdfDoc::M + (PdfDoc::INNER - PdfDoc::text_length(text, doc.fonts.label)) / 2;
    doc.draw().text(x, doc.y + 8, text, doc.fonts.label, PdfDoc::WHITE);
    doc.y += bh + 14;
}

void pomi_intro_band(PdfDoc& doc)
{
    const QString text = QStringLiteral(
        "Il est recommandé avant chaque renouvellement d'évaluer les risques de mésusage grâce au questionnaire POMI "
        "— Prescription Opioid Misuse Index.");
    const double width = PdfDoc::INNER - 28;
    const int hdr_h = doc.text_h(text, doc.fonts.body_b, width) + 18;
    doc.ensure(hdr_h + 60);
    const int top = doc.y;
    doc.draw().rounded_fill(PdfDoc::M, top, PdfDoc::W - PdfDoc::M, top + hdr_h, 8, PdfDoc::CORAL);
    const int lh = PdfDoc::line_h(doc.fonts.body_b);
    int line_y = top + 9;
    for (const QString& line : doc.wrap(text, doc.fonts.body_b, width)) {
        doc.draw().text(PdfDoc::M + 14, line_y, line, doc.fonts.body_b, PdfDoc::WHITE);
        line_y += lh;
    }
    doc.y = top + hdr_h + 2;
}

void answer_cell(PdfDoc& doc, int x, int cy, const QString& label, bool selected, const QColor& color)
{
    constexpr int cell_w = 88;
    const int top = cy - 17;
    if (selected) {
        doc.draw().rounded_fill(x, top, x + cell_w, top + 34, 8, color);
    } else {
        doc.draw().rounded_outline(x, top, x + cell_w, top + 34, 8, CELL_OUTLINE, 2);
    }
    const double label_x = x + (cell_w - PdfDoc::text_length(label, doc.fonts.cell)) / 2;
    doc.draw().text(label_x, top + 6, label, doc.fonts.cell, selected ? PdfDoc::WHITE : PdfDoc::GREY);
}

void pomi_grid(PdfDoc& doc, const PomiAnswers& answers)
{
    constexpr int cell_w = 88;
    constexpr int cell_gap = 10;
    constexpr int x_non = PdfDoc::W - PdfDoc::M - cell_w;
    constexpr int x_oui = x_non - cell_gap - cell_w;
    constexpr int q_max = x_oui - (PdfDoc::M + 56) - 16;
    const int lh = PdfDoc::line_h(doc.fonts.body);
    for (std::size_t i = 0; i < POMI_QUESTIONS.size(); ++i) {
        // OUI or NON is marked only for an answered question.
        const bool answered = i < answers.size() && answers[i].has_value();
        const bool yes = answered && *answers[i];
        const bool no = answered && !*answers[i];
        const std::vector<QString> lines = doc.wrap(texte(POMI_QUESTIONS[i]), doc.fonts.body, q_max);
        const int lines_h = static_cast<int>(lines.size()) * lh;
        const int row_h = std::max(lines_h, 48) + 16;
        doc.ensure(row_h);
        const int y = doc.y;
        doc.draw().line(PdfDoc::M, y + row_h, PdfDoc::W - PdfDoc::M, y + row_h, GRID_SEPARATOR, 1);
        const int cy = y + row_h / 2;
        doc.draw().ellipse(PdfDoc::M + 4, cy - 16, PdfDoc::M + 36, cy + 16, PdfDoc::CORAL);
        const QString number = QString::number(i + 1);
        doc.draw().text(PdfDoc::M + 20 - PdfDoc::text_length(number, doc.fonts.num) / 2,
                        cy - PdfDoc::line_h(doc.fonts.num) / 2.0 + 2, number, doc.fonts.num, PdfDoc::WHITE);
        int line_y = y + (row_h - lines_h) / 2;
        for (const QString& line : lines) {
            doc.draw().text(PdfDoc::M + 56, line_y, line, doc.fonts.body, PdfDoc::DARK);
            line_y += lh;
        }
        answer_cell(doc, x_oui, cy, QStringLiteral("OUI"), yes, PdfDoc::RED);
        answer_cell(doc, x_non, cy, QStringLiteral("NON"), no, PdfDoc::GREEN);
        doc.y += row_h;
    }
}

} // namespace fiche_opioides_detail

namespace detail {

std::vector<bool> _checklist_bools(const FicheOpioides& data, std::size_t index)
{
    if (index < data.checklists.size()) {
        return data.checklists[index].coches;
    }
    return data.bon_usage;
}

} // namespace detail

std::filesystem::path build_entretien_pdf(const FicheOpioides& data, const std::filesystem::path& out_dir,
                                          const FicheOptions& options)
{
    using namespace fiche_opioides_detail;
    const std::filesystem::path folder = dossier_fiche(out_dir, &default_output_dir, options);
    PdfDoc doc(QStringLiteral("Velmora · Entretien d'accompagnement « opioïdes » — fiche à verser au DMP (acte EPA)"),
               QStringLiteral("ameli — POMI-5F"), pdf_options(options));
    const QDateTime dt = fiche_date(data.date, options);
    const PomiAnswers& answers = data.scored.empty() ? data.pomi : data.scored;
    const int pomi_score = compute_pomi_score(answers);

    if (pomi_score >= POMI_THRESHOLD) {
        alert_band(doc, pomi_score);
    }
    title_box(doc, QStringLiteral("FICHE ENTRETIEN ACCOMPAGNEMENT « OPIOÏDES » (DMP)"), PdfDoc::BLUE);
    doc.paragraph(QStringLiteral("Date de l'entretien : ") + date_heure_fr(dt),
                  {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 10});
    identity_box(doc, identity_rows(data), PdfDoc::BLUE);
    doc.paragraph(texte(REGLEMENTATION_NOTE), {.font = doc.fonts.body_b, .color = PdfDoc::DARK, .gap = 10});

    doc.heading(QStringLiteral("Points de vigilance (tramadol, codéine, dihydrocodéine)"));
    for (const std::string_view note : VIGILANCE_NOTES) {
        doc.bullet(texte(note));
    }
    doc.y += 12;

    doc.heading(QStringLiteral("Règles de bon usage abordées"));
    const std::vector<bool> ticks = detail::_checklist_bools(data, 0);
    for (std::size_t i = 0; i < BON_USAGE_RULES.size(); ++i) {
        checkbox(doc, i < ticks.size() && ticks[i], texte(BON_USAGE_RULES[i]));
    }
    doc.y += 12;

    doc.heading(QStringLiteral("Attention aux associations contenant du paracétamol"));
    doc.paragraph(texte(PARACETAMOL_NOTE_INTRO), {.font = doc.fonts.body, .gap = 6});
    for (const std::string_view dose : PARACETAMOL_DOSES) {
        doc.bullet(texte(dose));
    }
    doc.y += 16;

    pomi_intro_band(doc);
    pomi_grid(doc, answers);

    doc.y += 10;
    const QColor sc_col = pomi_score >= POMI_THRESHOLD ? PdfDoc::RED : PdfDoc::GREEN;
    doc.paragraph(QStringLiteral("Score POMI : %1 / 5").arg(pomi_score),
                  {.font = doc.fonts.h2, .color = sc_col, .gap = 2});
    if (pomi_score >= POMI_THRESHOLD) {
        doc.paragraph(texte(MSS_ALERT), {.font = doc.fonts.body_b, .color = PdfDoc::RED, .gap = 4});
    } else {
        doc.paragraph(QStringLiteral("Score < 2 : pas de signal de mésusage à ce stade."),
                      {.color = PdfDoc::GREY, .gap = 4});
    }
    doc.paragraph(texte(POMI_SOURCE), {.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 18});

    titled_box(doc, QStringLiteral("Conclusions de l'entretien"), texte(data.conclusions));
    titled_box(doc, QStringLiteral("Alertes"), texte(data.alertes));
    titled_box(doc, QStringLiteral("Actions mises en place / contacts donnés au patient"), texte(data.actions));

    return enregistrer_fiche(doc, folder, "Entretien_opioides", champ(data.champs, "nom"), champ(data.champs, "prenom"),
                             dt, "[ENTRETIEN] Fiche opioïdes PDF générée dans ");
}

} // namespace velmora::entretien
