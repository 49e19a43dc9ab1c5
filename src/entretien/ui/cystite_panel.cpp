#include "entretien/ui/cystite_panel.h"

#include <algorithm>

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/entretien_log.h"
#include "entretien/interview_constants.h"
#include "entretien/panel_palettes.h"
#include "entretien/panel_staleness.h"
#include "entretien/ui/champs_patient.h"
#include "entretien/ui/panel_frame.h"
#include "entretien/ui/panel_support.h"
#include "entretien/ui/seg_select.h"
#include "ui/shell/plain_label.h"

namespace velmora::entretien {

namespace cystite_panel_detail {

BannerLook verdict_look(std::string_view level)
{
    if (level == "urgence") {
        return {"#991b1b", "#fee2e2", "🔴"};
    }
    if (level == "exclusion") {
        return {"#92400e", "#fef3c7", "🟠"};
    }
    return {"#166534", "#dcfce7", "🟢"};
}

BannerLook conduite_look(std::string_view level)
{
    return level == "pos" ? BannerLook {"#5b21b6", "#ede9fe", ""} : BannerLook {"#92400e", "#fef3c7", ""};
}

QString html(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

} // namespace cystite_panel_detail

CystitePanel::CystitePanel(const PanelArgs& args, PanelServices services, QWidget* parent)
    : PanneauDepistage(args, std::move(services),
                       args.out_dir && !args.out_dir->empty() ? *args.out_dir : default_output_dir_cystite(), W, H,
                       parent)
{
    _build();
    prefill();
    _recompute();
}

QPushButton* CystitePanel::_chip(const QString& text, const QString& tip, const char* colour)
{
    auto* chip = new QPushButton(text);
    chip->setCheckable(true);
    chip->setToolTip(ui::plain_tooltip(tip));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFixedHeight(_s(32));
    chip->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#334155;border:1px solid #cbd5e1;"
                                       "border-radius:%1px;font-size:%2px;font-weight:600;padding:0 %3px;}"
                                       "QPushButton:hover{border-color:%4;}"
                                       "QPushButton:checked{background:%4;color:white;border-color:%4;}")
                            .arg(_s(16))
                            .arg(_s(12))
                            .arg(_s(8))
                            .arg(QLatin1String(colour)));
    connect(chip, &QPushButton::toggled, this, [this] { garde("critère", [this] { _recompute(); }); });
    return chip;
}

void CystitePanel::_build()
{
    const PanelPalette& pal = VIOLET;
    const PanelCadre cadre = construire_cadre(this, _s, pal,
                                              CadreOptions {.title = QStringLiteral("TROD cystite"),
                                                            .title_size = 17,
                                                            .subtitle = core::qstring(CYSTITE_CIBLE),
                                                            .subtitle_colour = QStringLiteral("#ede9fe"),
                                                            .body_margins = {16, 12, 16, 8}});
    QVBoxLayout* const body = cadre.body;
    const auto step = [&](const QString& text) {
        auto* label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(
            QStringLiteral("color:%1;font-size:%2px;font-weight:800;").arg(QLatin1String(pal.dark)).arg(_s(13)));
        body->addWidget(label);
    };
    // The width the chips have: the card's, less the body's margins and a vertical scroll bar.
    const int available = _s(W) - _s(16) - _s(16) - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const auto grid = [&](const auto& items, const char* colour, int wanted) {
        auto* layout = new QGridLayout();
        layout->setSpacing(_s(6));
        body->addLayout(layout);
        std::vector<QPushButton*> chips;
        int widest = 0;
        for (const CritereCystite& item : items) {
            QPushButton* const chip = _chip(core::qstring(item.court), core::qstring(item.detail), colour);
            chip->setParent(body->parentWidget()); // measured with the panel's style
            _chips.emplace_back(item.key, chip);
            chips.push_back(chip);
            widest = std::max(widest, chip->sizeHint().width());
        }
        // As many per row as the installed fonts let fit, so that no horizontal scroll bar appears.
        const int cols = colonnes_qui_tiennent(widest, available, layout->spacing(), wanted);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const int at = static_cast<int>(i);
            layout->addWidget(chips[i], at / cols, at % cols);
        }
    };

    step(QStringLiteral("Patiente"));
    body->addLayout(_formulaire(CYSTITE_FIELDS, 6, 5));
    connect(_saisie("age"), &QLineEdit::textChanged, this, [this] { garde("âge", [this] { _age_from_field(); }); });

    step(QStringLiteral("1 · Signe de gravité ?"));
    grid(CYSTITE_URGENCE, "#dc2626", 3);
    step(QStringLiteral("2 · Un de ces cas ?"));
    grid(CYSTITE_EXCLUSIONS, "#d97706", 2);
    connect(_chip_of("cible"), &QPushButton::clicked, this, [this] { _on_cible_clicked(); });

    _age_hint = new QLabel();
    _age_hint->setTextFormat(Qt::PlainText);
    _age_hint->setWordWrap(true);
    _age_hint->setStyleSheet(QStringLiteral("color:#92400e;font-size:%1px;font-style:italic;").arg(_s(11)));
    _age_hint->hide();
    body->addWidget(_age_hint);
    _verdict = new QLabel();
    _verdict->setTextFormat(Qt::PlainText);
    _verdict->setWordWrap(true);
    body->addWidget(_verdict);

    step(QStringLiteral("3 · Bandelette"));
    std::vector<SegSelect::Option> results;
    for (const Champ& result : CYSTITE_RESULTATS) {
        results.emplace_back(std::string(result.key), core::qstring(result.label));
    }
    _res_sel = new SegSelect(std::move(results), _s, pal);
    connect(_res_sel, &SegSelect::changed, this, [this] { _recompute(); });
    body->addWidget(_res_sel);
    _conduite = new QLabel();
    _conduite->setWordWrap(true);
    _conduite->setTextFormat(Qt::RichText);
    body->addWidget(_conduite);

    step(QStringLiteral("Notes"));
    _notes = new QPlainTextEdit();
    _notes->setFixedHeight(_s(52));
    _notes->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #cbd5e1;border-radius:%1px;}").arg(_s(6)));
    body->addWidget(_notes);
    body->addWidget(mention_commentaire(_s).release());

    _encart_conseils(body, CYSTITE_CONSEILS, pal);
    body->addStretch(1);

    _boutons_fiche(
        cadre.footer, pal, [this] { _reset(); }, [this] { _generate(); });
}

QPushButton* CystitePanel::_chip_of(std::string_view key) const
{
    for (const auto& [chip_key, chip] : _chips) {
        if (chip_key == key) {
            return chip;
        }
    }
    return nullptr;
}

void CystitePanel::_on_cible_clicked()
{
    _cible_touched = true;
    _age_hint->hide();
}

void CystitePanel::_age_from_field()
{
    if (_cible_touched) {
        return;
    }
    const std::string age = _saisie("age")->text().toStdString();
    const bool hors = cystite_age_hors_cible(age) == true;
    QPushButton* const cible = _chip_of("cible");
    if (cible->isChecked() != hors) {
        const QSignalBlocker blocker(cible);
        cible->setChecked(hors);
    }
    if (hors) {
        _age_hint->setText(QStringLiteral("Âge lu : %1 ans — « hors 16-65 » coché d'office.")
                               .arg(QString::fromStdString(cystite_age_lu(age).value_or(""))));
    }
    _age_hint->setVisible(hors);
    _recompute();
}

std::vector<std::string> CystitePanel::_checked() const
{
    std::vector<std::string> keys;
    for (const auto& [key, chip] : _chips) {
        if (chip->isChecked()) {
            keys.push_back(key);
        }
    }
    return keys;
}

void CystitePanel::_box(QLabel* label, const char* fg, const char* bg, bool bold) const
{
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:%3px;padding:%4px %5px;"
                                        "font-size:%6px;%7}")
                             .arg(QLatin1String(fg), QLatin1String(bg))
                             .arg(_s(8))
                             .arg(_s(7))
                             .arg(_s(10))
                             .arg(_s(13))
                             .arg(bold ? QStringLiteral("font-weight:700;") : QString()));
}

void CystitePanel::_recompute()
{
    const std::vector<std::string> keys = _checked();
    const CystiteVerdict verdict = cystite_eligibility({keys.begin(), keys.end()});
    const auto look = cystite_panel_detail::verdict_look(verdict.level);
    _verdict->setText(QStringLiteral("%1  %2").arg(QString::fromUtf8(look.icon), QString::fromStdString(verdict.text)));
    _box(_verdict, look.fg, look.bg, true);
    const bool eligible = verdict.level == "eligible";
    _res_sel->setEnabled(eligible);
    if (!eligible && _res_sel->value()) {
        _res_sel->set_value(std::nullopt, true);
    }
    const std::optional<CystiteConduite> conduite
        = eligible ? cystite_conduite(_res_sel->value()) : std::nullopt;
    if (!conduite) {
        _conduite->hide();
        return;
    }
    using cystite_panel_detail::html;
    _conduite->setText(QStringLiteral("%1<br><b>%2</b>")
                           .arg(html(conduite->text).replace(QLatin1Char('\n'), QStringLiteral("<br>")),
                                html(conduite->acte)));
    const auto conduct_look = cystite_panel_detail::conduite_look(conduite->level);
    _box(_conduite, conduct_look.fg, conduct_look.bg, false);
    _conduite->show();
}

void CystitePanel::prefill()
{
    const nlohmann::ordered_json context = lire_contexte(_ctx, "[ENTRETIEN] context_provider error (cystite): {}");
    for (const auto& [key, input] : _saisies) {
        remplir_si_vide(input, context, key);
    }
    if (const std::optional<QString> ref = valeur_contexte(context, "patient_ref")) {
        _ctx_ref = ref->toStdString();
        _ctx_ref_identite = {valeur_contexte(context, "nom").value_or(QString()).trimmed().toStdString(),
                             valeur_contexte(context, "prenom").value_or(QString()).trimmed().toStdString()};
    }
    _age_from_field();
}

void CystitePanel::_reset()
{
    for (const auto& entry : _saisies) {
        entry.second->clear();
    }
    for (const auto& entry : _chips) {
        const QSignalBlocker blocker(entry.second);
        entry.second->setChecked(false);
    }
    _res_sel->set_value(std::nullopt, true);
    _notes->clear();
    _cible_touched = false;
    _ctx_ref.clear();
    _ctx_ref_identite = {};
    _reported = false;
    prefill();
    _recompute();
}

void CystitePanel::reopen_check()
{
    if (_panel_is_stale(_closed_at, *_services.clock)) {
        _reset();
    } else {
        prefill();
    }
    _closed_at.reset();
}

FicheCystite CystitePanel::collect() const
{
    FicheCystite fiche;
    for (const auto& [key, input] : _saisies) {
        fiche.champs[key] = texte_saisi(input);
    }
    const std::vector<std::string> keys = _checked();
    fiche.checked = {keys.begin(), keys.end()};
    if (cystite_eligibility(fiche.checked).level == "eligible") {
        fiche.resultat = _res_sel->value();
    }
    fiche.conseils = _notes->toPlainText().trimmed().toStdString();
    fiche.date = maintenant(*_services.clock);
    return fiche;
}

InterviewAnswers CystitePanel::answers() const
{
    const FicheCystite fiche = collect();
    InterviewAnswers answers = InterviewAnswers::object();
    answers["champs"] = _champs_remplis(CYSTITE_FIELDS, fiche.champs);
    const auto checklist = [&fiche](const char* titre, const auto& table) {
        std::vector<std::string> items;
        std::vector<bool> ticks;
        for (const CritereCystite& row : table) {
            items.emplace_back(row.detail);
            ticks.push_back(fiche.checked.contains(row.key));
        }
        return checklist_answer(titre, items, ticks);
    };
    answers["checklists"] = nlohmann::ordered_json::array(
        {checklist("Signes de gravite", CYSTITE_URGENCE), checklist("Criteres d'exclusion", CYSTITE_EXCLUSIONS)});
    nlohmann::ordered_json ouverts = {{"verdict", cystite_eligibility(fiche.checked).level}};
    if (fiche.resultat && !fiche.resultat->empty()) {
        ouverts["resultat"] = *fiche.resultat;
        const std::optional<CystiteConduite> conduite = cystite_conduite(fiche.resultat);
        ouverts["acte"] = conduite ? nlohmann::ordered_json(conduite->acte) : nlohmann::ordered_json(nullptr);
    }
    answers["ouverts"] = std::move(ouverts);
    if (!fiche.conseils.empty()) {
        answers["textes"] = {{"conseils", fiche.conseils}};
    }
    return answers;
}

void CystitePanel::_generate()
{
    const FicheCystite fiche = collect();
    std::filesystem::path path;
    const std::optional<std::string> failure
        = produire_document("[ENTRETIEN] génération PDF TROD cystite échouée : {}", _out_dir,
                            [&] { path = _services.cystite_pdf(fiche, _out_dir); });
    if (failure) {
        _services.messages->warning(this, QStringLiteral("TROD cystite"),
                                    QStringLiteral("Échec de la génération du PDF :\n") + QString::fromStdString(*failure));
        return;
    }
    if (_on_completed && !_reported) {
        _reported = true;
        const std::optional<std::string> report_failure = core::failure_text_of([&] {
            const std::string& nom = champ(fiche.champs, "nom");
            const std::string& prenom = champ(fiche.champs, "prenom");
            const std::string& naissance = champ(fiche.champs, "naissance");
            std::string ref
                = empreinte(_ref_provider, nom, prenom, naissance, "[ENTRETIEN] empreinte TROD cystite incalculable : {}");
            // The context's fingerprint belongs to the person it came with: never file the test under another.
            if (ref.empty() && detail::_meme_nom(nom, _ctx_ref_identite.first)
                && detail::_meme_nom(prenom, _ctx_ref_identite.second)) {
                ref = _ctx_ref;
            }
            const InterviewResult result{
                .category = std::string(INTERVIEW_DONE_CATEGORY_CYSTITE),
                .label = std::string(INTERVIEW_DONE_LABEL_CYSTITE),
                .interview = "cystite",
                .score = std::nullopt,
                .answers = answers(),
                .patient_ref = ref,
                .patient_nom = nom,
                .patient_prenom = prenom,
                .patient_naissance = naissance,
            };
            _on_completed(result.to_json());
        });
        if (report_failure) {
            log()->warn("[ENTRETIEN] callback on_completed échoué (cystite) : {}",
                        core::capped_for_log(*report_failure));
        }
    }
    proposer_fiche(this, _services, path, QStringLiteral("Fiche TROD cystite enregistrée :\n%1"));
}

} // namespace velmora::entretien
