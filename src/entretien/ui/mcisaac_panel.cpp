/*
 * Scores a sore throat questionnaire live and turns it into a PDF sheet and a report. The typed
 * age proposes an age band until the user picks one by hand; _age_touched records that choice and
 * holds until _reset. Box and band changes lead to _recompute, which shows the score and, once a
 * band is known, the recommendation. _generate works from a snapshot taken by collect, writes the
 * PDF, then reports through the callback at most once per form, with _reported as the guard that
 * _reset lifts.
 */
#include "entretien/ui/mcisaac_panel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "entretien/documents_folders.h"
#include "entretien/entretien_log.h"
#include "entretien/interview_constants.h"
#include "entretien/ui/champs_patient.h"
#include "entretien/ui/panel_frame.h"
#include "entretien/ui/panel_support.h"
#include "entretien/ui/seg_select.h"

namespace velmora::entretien {

namespace mcisaac_panel_detail {

// Amber calls for a test, green for none and blue marks the viral case; another level gets the
// neutral grey information look.
BannerLook look(std::string_view level)
{
    if (level == "test") {
        return {"#b45309", "#fef3c7", "🧪"};
    }
    if (level == "no_test") {
        return {"#166534", "#dcfce7", "✅"};
    }
    if (level == "viral") {
        return {"#1e40af", "#dbeafe", "🦠"};
    }
    return {"#334155", "#f1f5f9", "ℹ️"};
}

} // namespace mcisaac_panel_detail

// An output folder given as an empty path counts as not given, and the default folder is used in
// both cases.
McIsaacPanel::McIsaacPanel(const PanelArgs& args, PanelServices services, QWidget* parent)
    : PanneauDepistage(args, std::move(services),
                       args.out_dir && !args.out_dir->empty() ? *args.out_dir : default_output_dir_angine(), W, H,
                       parent)
{
    // The widgets must exist before prefill runs, since it may move the age selector and refresh
    // the score and banner.
    _build();
    prefill();
    _recompute();
}

void McIsaacPanel::_build()
{
    const PanelPalette& pal = AMBER;
    const PanelCadre cadre
        = construire_cadre(this, _s, pal, CadreOptions{.title = QStringLiteral("TROD angine · score de McIsaac"), .title_size = 17});
    QVBoxLayout* const body = cadre.body;

    titre_section(body, QStringLiteral("Informations patient"), pal, _s);
    body->addLayout(_formulaire(MCISAAC_FIELDS, 6, 5));

    titre_section(body, QStringLiteral("Tranche d'âge"), pal, _s);
    std::vector<SegSelect::Option> bands;
    for (const AgeBand& band : MCISAAC_AGE_BANDS) {
        bands.emplace_back(std::string(band.key), core::qstring(band.label));
    }
    _age_sel = new SegSelect(std::move(bands), _s, pal, 2);
    body->addWidget(_age_sel);
    // A choice made on the selector goes to its own handler, because it must also stop the typed
    // age from changing the band afterwards.
    connect(_age_sel, &SegSelect::changed, this, [this] { _on_age_clicked(); });
    connect(_saisie("age"), &QLineEdit::textChanged, this, [this] { garde("âge", [this] { _age_from_field(); }); });

    titre_section(body, QStringLiteral("Critères cliniques (+1 chacun)"), pal, _s);
    for (const Champ& criterion : MCISAAC_CRITERIA) {
        auto* row = new QHBoxLayout();
        row->setSpacing(_s(8));
        QCheckBox* const box = case_a_cocher(_s, 20, pal.accent);
        connect(box, &QCheckBox::stateChanged, this, [this] { garde("critère", [this] { _recompute(); }); });
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(libelle(core::qstring(criterion.label), _s, 13, "#1e293b"), 1);
        body->addLayout(row);
        // Kept in the order of the criteria shown, with the key stored beside the box so that the
        // score is computed by name and not by position.
        _crit.emplace_back(criterion.key, box);
    }
    _score_lbl = new QLabel();
    _score_lbl->setTextFormat(Qt::PlainText);
    body->addWidget(_score_lbl);
    _banner = new QLabel();
    _banner->setWordWrap(true);
    _banner->setTextFormat(Qt::RichText);
    body->addWidget(_banner);

    titre_section(body, QStringLiteral("Résultat du TROD (si réalisé)"), pal, _s);
    _trod_sel = new SegSelect({{"pos", QStringLiteral("Positif")}, {"neg", QStringLiteral("Négatif")}}, _s, pal);
    body->addWidget(_trod_sel);

    titre_section(body, QStringLiteral("Notes / conseils complémentaires"), pal, _s);
    _conseils = new QPlainTextEdit();
    _conseils->setFixedHeight(_s(56));
    _conseils->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #cbd5e1;border-radius:%1px;}").arg(_s(6)));
    body->addWidget(_conseils);
    body->addWidget(mention_commentaire(_s).release());

    _encart_conseils(body, ANGINE_CONSEILS, pal);

    _boutons_fiche(
        cadre.footer, pal, [this] { _reset(); }, [this] { _generate(); });
}

void McIsaacPanel::_age_from_field()
{
    // A band picked by hand wins: if the user chooses one and then corrects the age, the band
    // stays as chosen.
    if (_age_touched) {
        return;
    }
    const std::optional<std::string> band = age_band_from_years(_saisie("age")->text().toStdString());
    // An age that yields no band leaves the selector as it is. The comparison also covers an unset
    // selector, since an empty optional differs from any band.
    if (band && band != _age_sel->value()) {
        _age_sel->set_value(band, true);
    }
    _recompute();
}

// Sets the flag before recomputing; from here on _age_from_field returns at once, until a reset.
void McIsaacPanel::_on_age_clicked()
{
    _age_touched = true;
    _recompute();
}

void McIsaacPanel::_recompute()
{
    McIsaacCriteria criteria;
    for (const auto& [key, box] : _crit) {
        criteria[key] = box->isChecked();
    }
    const std::optional<std::string>& band = _age_sel->value();
    // The score is computed even without a band, so the line follows the boxes from the first tick
    // while the recommendation waits for the age.
    const int score = compute_mcisaac_score(criteria, band);
    const std::optional<StatusBanner> reco
        = band ? std::optional(mcisaac_recommendation(score, band)) : std::nullopt;
    const char* colour = "#64748b";
    // Grey means no band yet; with one, amber is kept for the level that calls for a test and the
    // others, viral included, are green.
    if (reco) {
        colour = reco->level == "test" ? AMBER.accent : "#166534";
    }
    _score_lbl->setText(QStringLiteral("Score de McIsaac : %1").arg(score));
    _score_lbl->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;color:%2;padding-top:%3px;")
                                  .arg(_s(18))
                                  .arg(QLatin1String(colour))
                                  .arg(_s(6)));
    _render_banner(reco);
}

void McIsaacPanel::_render_banner(const std::optional<StatusBanner>& reco)
{
    // The banner is never hidden: without a band it tells the user what to select.
    if (!reco) {
        _banner->setText(QStringLiteral("Sélectionnez la tranche d'âge pour obtenir la conduite à tenir."));
        _banner->setStyleSheet(style_bandeau("#64748b", "#f1f5f9", _s));
        return;
    }
    const auto look = mcisaac_panel_detail::look(reco->level);
    _banner->setText(banner_rich_text(*reco, QString::fromUtf8(look.icon)));
    _banner->setStyleSheet(style_bandeau(look.fg, look.bg, _s));
}

void McIsaacPanel::prefill()
{
    const nlohmann::ordered_json context = lire_contexte(_ctx, "[ENTRETIEN] context_provider error (angine): {}");
    for (const auto& [key, input] : _saisies) {
        remplir_si_vide(input, context, key);
    }
    // Run explicitly because textChanged does not fire when the age already in the field is left
    // unchanged, and the band must still follow it.
    if (!_age_touched) {
        _age_from_field();
    }
}

void McIsaacPanel::_reset()
{
    for (const auto& entry : _saisies) {
        entry.second->clear();
    }
    for (const auto& entry : _crit) {
        entry.second->setChecked(false);
    }
    // Comes after the fields are cleared: emptying the age triggers _age_from_field, which does
    // not itself unset a band.
    _age_sel->set_value(std::nullopt, true);
    _trod_sel->set_value(std::nullopt, true);
    _conseils->clear();
    // Must precede prefill, otherwise an age coming from the context could not select its band. It
    // also follows the selector changes, so the flag ends up false whatever they trigger.
    _age_touched = false;
    // A cleared form counts as a new one, so its first PDF is reported again.
    _reported = false;
    prefill();
    _recompute();
}

// Takes a snapshot of the form and recomputes the score from it instead of reading the label. The
// score is set in every case, which is why other methods dereference it unchecked; the
// recommendation is set when there is a band.
FicheMcIsaac McIsaacPanel::collect() const
{
    FicheMcIsaac fiche;
    for (const auto& [key, input] : _saisies) {
        fiche.champs[key] = texte_saisi(input);
    }
    for (const auto& [key, box] : _crit) {
        fiche.criteria[key] = box->isChecked();
    }
    fiche.age_band = _age_sel->value();
    fiche.score = compute_mcisaac_score(fiche.criteria, fiche.age_band);
    if (fiche.age_band) {
        fiche.reco = mcisaac_recommendation(*fiche.score, fiche.age_band);
    }
    const std::optional<std::string>& result = _trod_sel->value();
    // An unset selector compares unequal to both keys, so a test that was not done gives an empty
    // string, which answers() then leaves out.
    fiche.trod_result = result == "pos" ? "Positif" : result == "neg" ? "Négatif" : "";
    fiche.conseils = _conseils->toPlainText().trimmed().toStdString();
    fiche.date = maintenant(*_services.clock);
    return fiche;
}

InterviewAnswers McIsaacPanel::answers() const
{
    const FicheMcIsaac fiche = collect();
    InterviewAnswers answers = InterviewAnswers::object();
    answers["champs"] = _champs_remplis(MCISAAC_FIELDS, fiche.champs);
    std::vector<std::string> items;
    std::vector<bool> ticks;
    for (const Champ& criterion : MCISAAC_CRITERIA) {
        items.emplace_back(criterion.label);
        // Looked up by key while walking the criteria table, so labels and ticks stay aligned by
        // index; a criterion missing from the snapshot counts as not ticked.
        const auto it = fiche.criteria.find(criterion.key);
        ticks.push_back(it != fiche.criteria.end() && it->second);
    }
    answers["checklists"] = nlohmann::ordered_json::array({checklist_answer("Criteres de McIsaac", items, ticks)});
    nlohmann::ordered_json ouverts = nlohmann::ordered_json::object();
    if (fiche.age_band && !fiche.age_band->empty()) {
        ouverts["age_band"] = *fiche.age_band;
    }
    // Written in every case, even at zero, whereas the band, recommendation and test result are
    // added when they have a value.
    ouverts["score"] = std::to_string(*fiche.score);
    if (fiche.reco) {
        ouverts["reco"] = reco_text(*fiche.reco);
    }
    if (!fiche.trod_result.empty()) {
        ouverts["trod_result"] = fiche.trod_result;
    }
    answers["ouverts"] = std::move(ouverts);
    nlohmann::ordered_json textes = nlohmann::ordered_json::object();
    if (!fiche.conseils.empty()) {
        textes["conseils"] = fiche.conseils;
    }
    answers["textes"] = std::move(textes);
    return sans_sections_vides(std::move(answers));
}

void McIsaacPanel::_generate()
{
    const FicheMcIsaac fiche = collect();
    // Without a band there is no recommendation to print, so the user is told what to select and
    // nothing is written or reported.
    if (!fiche.age_band) {
        _services.messages->information(this, QStringLiteral("TROD angine"),
                                        QStringLiteral("Sélectionnez d'abord la tranche d'âge du patient."));
        return;
    }
    std::filesystem::path path;
    const std::optional<std::string> failure
        = produire_document("[ENTRETIEN] génération PDF TROD angine échouée : {}", _out_dir,
                            [&] { path = _services.mcisaac_pdf(fiche, _out_dir); });
    // Returns before the report, so a form whose PDF failed is not counted as done and can be
    // generated again.
    if (failure) {
        _services.messages->warning(this, QStringLiteral("TROD angine"),
                                    QStringLiteral("Échec de la génération du PDF :\n") + QString::fromStdString(*failure));
        return;
    }
    // Generating twice without a reset writes two PDFs but sends one report.
    if (_on_completed && !_reported) {
        // Set before the call, so a callback that throws is logged and not tried again on the next
        // generation.
        _reported = true;
        const std::optional<std::string> report_failure = core::failure_text_of([&] {
            const std::string nom = texte_saisi(_saisie("nom"));
            const std::string prenom = texte_saisi(_saisie("prenom"));
            const std::string naissance = texte_saisi(_saisie("naissance"));
            const InterviewResult result{
                .category = std::string(INTERVIEW_DONE_CATEGORY_ANGINE),
                .label = std::string(INTERVIEW_DONE_LABEL_ANGINE),
                .interview = "angine",
                .score = fiche.score,
                .answers = answers(),
                .patient_ref = empreinte(_ref_provider, nom, prenom, naissance,
                                         "[ENTRETIEN] empreinte TROD incalculable : {}"),
                .patient_nom = nom,
                .patient_prenom = prenom,
                .patient_naissance = naissance,
            };
            _on_completed(result.to_json());
        });
        if (report_failure) {
            log()->warn("[ENTRETIEN] callback on_completed échoué (angine) : {}",
                        core::capped_for_log(*report_failure));
        }
    }
    // Outside the report block, so the sheet is offered after each successful generation, even
    // when the report was already sent or has just failed.
    proposer_fiche(this, _services, path, QStringLiteral("Fiche TROD angine enregistrée :\n%1"));
}

} // namespace velmora::entretien
