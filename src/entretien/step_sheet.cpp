#include "entretien/step_sheet.h"

#include <algorithm>

#include "ameli/fiches_production.h"
#include "core/document_write.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "entretien/documents_folders.h"
#include "entretien/entretien_log.h"
#include "entretien/pdf_boxes.h"

namespace velmora::entretien {

namespace {

QString sheet_q(const std::string& s) { return QString::fromStdString(s); }

// A text the pharmacist typed or pasted, on one line as the official forms print it: every line or paragraph
// separator (CR, LF, VT, FF, the information separators 1C-1E, NEL, U+2028, U+2029) becomes a space, so that the
// sheet, which drops control characters, never glues the words a pasted break kept apart.
QString typed_line(const std::string& s)
{
    QString text = QString::fromStdString(s);
    for (QChar& c : text) {
        if (core::is_line_break(c.unicode())) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

QString billing_title(const StepBilling& billing)
{
    const std::string montant = billing.montant.value_or("");
    return sheet_q("Facturer " + billing.code + " — " + (montant.empty() ? std::string("montant non prévu") : montant));
}

QString billing_message(const StepBilling& billing)
{
    std::vector<std::string> details;
    if (billing.molecule && !billing.molecule->empty()) {
        details.push_back(typed_line(*billing.molecule).toStdString());
    }
    details.push_back("Entretien " + std::to_string(billing.step) + "/" + std::to_string(billing.n_steps));
    details.push_back(billing.annee_1 ? "année 1" : "années suivantes");
    details.push_back("séquence " + billing.total + " au total");
    details.push_back("prise en charge " + std::to_string(billing.pec) + " %");
    std::string joined;
    for (const std::string& d : details) {
        joined += (joined.empty() ? "" : " · ") + d;
    }
    return sheet_q(billing.famille + ". " + joined + ".");
}

// The help of a group: its own blocks, else the help lines of its official questions that open on "non".
std::vector<ExplainBlock> group_help(const StepSpec& step, std::size_t g)
{
    const QuestionGroup& group = step.groups[g];
    if (!group.explains.empty() || g >= step.ouinon().size()) {
        return group.explains;
    }
    std::vector<std::string> lines;
    for (const ameli::StepItemRef& item : step.ouinon()[g]) {
        if (item && item->aide_si.value_or("non") == "non") {
            for (const std::string& line : item->aide) {
                if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
                    lines.push_back(line);
                }
            }
        }
    }
    if (lines.empty()) {
        return {};
    }
    return {ExplainBlock{"À expliquer", lines}};
}

// The question of item i of group g when the engine asks it as free input, else nothing.
const ameli::StepItem* open_item(const StepSpec& step, std::size_t g, std::size_t i)
{
    const std::vector<ameli::StepItems>& groups = step.ouinon();
    if (g >= groups.size() || i >= groups[g].size() || !groups[g][i] || !groups[g][i]->ouvert) {
        return nullptr;
    }
    return groups[g][i].get();
}

QString typed_text(const StepFormData& data, const ameli::StepItem& item)
{
    if (!data.engine._ouverts) {
        return {};
    }
    const auto found = data.engine._ouverts->find(item.cle);
    return found == data.engine._ouverts->end() ? QString() : typed_line(found->second);
}

} // namespace

OfficialFormsWriter official_forms_of(const ameli::AmeliFiches& fiches)
{
    return [&fiches](const StepFormData& data, const std::filesystem::path& folder, const std::string& key, int num,
                     const StepSpec& step) {
        const ameli::NameCleaner sanitize = [](const std::optional<std::string>& s) {
            return detail::_sanitize(s.value_or(""));
        };
        return ameli::produire(fiches, data.engine, folder, key, num, step.officielle.value(), sanitize);
    };
}

void _pdf_girerd(PdfDoc& doc, const std::vector<std::optional<bool>>& answers, const QColor& color)
{
    const auto favourable = static_cast<int>(
        std::count_if(answers.begin(), answers.end(), [](const std::optional<bool>& a) { return a == false; }));
    doc.heading(QString::fromUtf8("Observance — questionnaire de Girerd"), color);
    for (std::size_t i = 0; i < GIRERD_Q.size(); ++i) {
        const char* word = "—";
        if (i < answers.size() && answers[i]) {
            word = *answers[i] ? "OUI" : "NON";
        }
        doc.paragraph(QString::number(i + 1) + QStringLiteral(". ") + QString::fromUtf8(GIRERD_Q[i].data(), GIRERD_Q[i].size())
                          + QString::fromUtf8("   → ") + QString::fromUtf8(word),
                      ParagraphStyle{.font = doc.fonts.body, .gap = 2});
    }
    const char* level = "non-observance";
    QColor level_color = PdfDoc::RED;
    if (favourable == 6) {
        level = "bonne observance";
        level_color = PdfDoc::GREEN;
    } else if (favourable >= 4) {
        level = "faible observance";
        level_color = PdfDoc::AMBER;
    }
    doc.paragraph(QString::fromUtf8("Score de Girerd : %1 / 6 réponses favorables (« non ») — %2 (6 = bonne, 4-5 = "
                                    "faible, ≤ 3 = non-observance).")
                      .arg(favourable)
                      .arg(QString::fromUtf8(level)),
                  ParagraphStyle{.font = doc.fonts.h2, .color = level_color, .gap = 8});
}

void _pdf_act(PdfDoc& doc, const std::vector<std::optional<int>>& act, const QColor& color)
{
    int total = 0;
    int answered = 0;
    for (const std::optional<int>& value : act) {
        if (value && *value != 0) {
            total += *value;
            ++answered;
        }
    }
    doc.heading(QString::fromUtf8("Test de contrôle de l'asthme (ACT)"), color);
    for (std::size_t i = 0; i < ACT_Q.size(); ++i) {
        const bool set = i < act.size() && act[i] && *act[i] != 0;
        const QString value = set ? QString::number(*act[i]) : QString::fromUtf8("—");
        doc.paragraph(QString::number(i + 1) + QStringLiteral(". ")
                          + QString::fromUtf8(ACT_Q[i].question.data(), ACT_Q[i].question.size())
                          + QString::fromUtf8("   → ") + value + QStringLiteral("/5"),
                      ParagraphStyle{.font = doc.fonts.body, .gap = 2});
    }
    if (answered == 5) {
        const bool controlled = total >= 20;
        doc.paragraph(QString::fromUtf8("Score ACT : %1 / 25 — %2.")
                          .arg(total)
                          .arg(QString::fromUtf8(controlled ? "asthme contrôlé"
                                                            : "asthme potentiellement NON contrôlé — orienter le médecin")),
                      ParagraphStyle{.font = doc.fonts.h2, .color = controlled ? PdfDoc::GREEN : PdfDoc::RED, .gap = 8});
    } else {
        doc.paragraph(QString::fromUtf8("Score ACT : non complété."),
                      ParagraphStyle{.font = doc.fonts.body, .color = PdfDoc::GREY, .gap = 8});
    }
}

std::filesystem::path build_step_pdf(const StepFormData& data, const std::filesystem::path& out_dir,
                                     const std::string& key, int num, const StepSpec& step,
                                     const std::vector<std::string>& reminder_lines,
                                     std::vector<std::filesystem::path>* produced, const StepSheetServices& services)
{
    const AccompanimentEntry& entry = interview_entry(key);
    const std::filesystem::path folder
        = dossier_ecriture(out_dir.empty() ? entry.out_dir : out_dir, services.folder_inputs);
    std::vector<std::filesystem::path> official;
    if (step.has_ameli()) {
        try {
            if (!services.official_forms) {
                throw core::DocumentError("moteur des fiches officielles indisponible");
            }
            official = services.official_forms(data, folder, key, num, step);
        } catch (const std::exception&) {
            log()->warn("[AMELI] fiches officielles non produites : {}",
                        core::document_failure_text(std::current_exception(), folder));
        }
    }

    PdfDoc doc(sheet_q(entry.footer), QStringLiteral("ameli"), services.pdf);
    const QColor color(entry.color.r, entry.color.g, entry.color.b);
    const QDateTime date = data.engine.date.value_or(QDateTime::currentDateTime());

    title_box(doc, sheet_q(entry.title_pdf), color);
    doc.paragraph(sheet_q(step.label), ParagraphStyle{.font = doc.fonts.label, .color = color, .gap = 4});
    doc.paragraph(QString::fromUtf8("Date de l'entretien : ") + date.toString(QString::fromUtf8("dd/MM/yyyy à HH:mm")),
                  ParagraphStyle{.font = doc.fonts.small, .color = PdfDoc::GREY, .gap = 10});
    IdentityRows rows;
    for (const auto& [field, label] : entry.fields) {
        rows.emplace_back(sheet_q(label), typed_line(data.texte(field)).trimmed());
    }
    identity_box(doc, rows, color);
    if (!reminder_lines.empty()) {
        std::string joined;
        for (const std::string& line : reminder_lines) {
            joined += (joined.empty() ? "" : " ; ") + line;
        }
        notice_box(doc, QString::fromUtf8("Rappel de l'évaluation (entretien 1)"),
                   sheet_q("Points non maîtrisés à l'évaluation : " + joined + ".  Où en est le patient aujourd'hui ?"),
                   PdfDoc::AMBER);
    }
    if (data.billing_status) {
        notice_box(doc, billing_title(*data.billing_status), billing_message(*data.billing_status), color);
    }
    if (data.banner_status) {
        const StatusBanner& banner = *data.banner_status;
        const std::string message
            = banner.message_pdf && !banner.message_pdf->empty() ? *banner.message_pdf : banner.message;
        notice_box(doc, sheet_q(banner.title), sheet_q(message), color);
    }
    if (step.act) {
        _pdf_act(doc, data.act.value_or(std::vector<std::optional<int>>{}), color);
    }
    if (step.device && data.device) {
        std::string lines;
        for (const std::string& line : asthme_device_steps(*data.device)) {
            lines += (lines.empty() ? "" : "  •  ") + line;
        }
        notice_box(doc, sheet_q("Gestes — " + asthme_device_label(*data.device)), sheet_q(lines), color);
    }
    for (std::size_t g = 0; g < step.groups.size(); ++g) {
        const QuestionGroup& group = step.groups[g];
        doc.heading(sheet_q(group.title), color);
        const std::vector<bool> ticks = g < data.engine.checklists.size() ? data.engine.checklists[g].coches
                                                                          : std::vector<bool>{};
        for (std::size_t i = 0; i < group.items.size(); ++i) {
            const ameli::StepItem* open = open_item(step, g, i);
            if (open != nullptr) {
                open_answer(doc, sheet_q(group.items[i]), typed_text(data, *open));
            } else {
                checkbox(doc, i < ticks.size() && ticks[i], sheet_q(group.items[i]));
            }
        }
        for (const ExplainBlock& block : group_help(step, g)) {
            doc.paragraph(sheet_q(block.title), ParagraphStyle{.font = doc.fonts.body_b, .color = color, .gap = 2});
            for (const std::string& line : block.lines) {
                doc.bullet(sheet_q(line), std::nullopt, color);
            }
        }
        doc.y += 8;
    }
    if (step.girerd) {
        _pdf_girerd(doc, data.engine.scored.value_or(std::vector<std::optional<bool>>{}), color);
    }
    for (const auto& [text_key, label] : entry.free_texts) {
        titled_box(doc, sheet_q(label), typed_line(data.texte(text_key)));
    }

    const std::filesystem::path sheet = folder
        / core::path_from_utf8(nom_fichier_fiche(entry.prefix + "_E" + std::to_string(num), data.texte("nom"),
                                                 data.texte("prenom"), date));
    doc.save(sheet);
    if (produced != nullptr) {
        produced->insert(produced->end(), official.begin(), official.end());
        produced->push_back(sheet);
    }
    return official.empty() ? sheet : official.front();
}

} // namespace velmora::entretien
