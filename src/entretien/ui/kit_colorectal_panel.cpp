/*
 * Reduces the ticks and the typed age to one verdict, which then drives the display and decides
 * which closing action may run. A change to a box or to the age ends in _recompute, which reads
 * the widgets again through _state, has kit_ccr_verdict judge them and updates the banner, the
 * reminder and the buttons. The two closing actions take a copy of the verdict first and reset
 * last, because _report and _attestation still read the live widgets. Boxes changed by code have
 * their signals blocked, so one click leads to one recomputation.
 */
#include "entretien/ui/kit_colorectal_panel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "entretien/entretien_log.h"
#include "entretien/interview_constants.h"
#include "entretien/panel_palettes.h"
#include "entretien/panel_staleness.h"
#include "entretien/ui/champs_patient.h"
#include "entretien/ui/panel_frame.h"
#include "entretien/ui/panel_support.h"

namespace velmora::entretien {

namespace kit_colorectal_panel_detail {

// Two refusing levels share red and two share orange. Any other level, an empty one included,
// falls to grey with an ellipsis, the look of a questionnaire still waiting for an answer.
BannerLook look(std::string_view level)
{
    if (level == "symptomes" || level == "antecedents") {
        return {"#991b1b", "#fee2e2", "🔴"};
    }
    if (level == "examens" || level == "hors_age") {
        return {"#92400e", "#fef3c7", "🟠"};
    }
    if (level == "eligible") {
        return {"#166534", "#dcfce7", "🟢"};
    }
    return {"#475569", "#f1f5f9", "…"};
}

} // namespace kit_colorectal_panel_detail

KitColorectalPanel::KitColorectalPanel(const PanelArgs& args, PanelServices services, QWidget* parent)
    : PanneauDepistage(args, std::move(services), args.out_dir.value_or(std::filesystem::path()), W, H, parent)
{
    // The order matters: prefill walks the inputs that _build creates, and _recompute needs the
    // labels and buttons as well as the prefilled age.
    _build();
    prefill();
    _recompute();
}

// The text sits in its own label because a QCheckBox does not wrap its caption. The box is aligned
// to the top so that it stays level with the first line of a long question.
QHBoxLayout* KitColorectalPanel::_row(QCheckBox* cb, const QString& text, const char* color, bool bold)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(_s(8));
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;%3")
                             .arg(_s(12))
                             .arg(QLatin1String(color))
                             .arg(bold ? QStringLiteral("font-weight:700;") : QString()));
    row->addWidget(cb, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return row;
}

void KitColorectalPanel::_build()
{
    const PanelPalette& pal = BLUE;
    const PanelCadre cadre
        = construire_cadre(this, _s, pal,
                           CadreOptions{.title = QStringLiteral("Kit dépistage colorectal"),
                                        .title_size = 17,
                                        .subtitle = QStringLiteral("Questionnaire de remise · 50-74 ans, tous les 2 ans"),
                                        .subtitle_colour = QStringLiteral("#dbeafe"),
                                        .body_margins = {16, 10, 16, 10},
                                        .body_spacing = 6,
                                        .footer_margins = {16, 6, 16, 12}});
    QVBoxLayout* const body = cadre.body;

    body->addLayout(_formulaire(KIT_CCR_FIELDS, 5, 4));
    // Age is the one typed field the verdict depends on, so the other inputs need no connection to
    // _recompute.
    connect(_saisie("age"), &QLineEdit::textChanged, this, [this] { garde("âge", [this] { _recompute(); }); });

    for (const QuestionKitCcr& question : KIT_CCR_QUESTIONS) {
        auto* title = new QLabel(core::qstring(question.titre));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:800;padding-top:%3px;")
                                 .arg(QLatin1String(pal.dark))
                                 .arg(_s(13))
                                 .arg(_s(8)));
        body->addWidget(title);
        // An owned copy, captured by value in the handlers below, since they run long after this
        // loop variable is gone.
        const std::string key(question.key);
        // The reference stays valid while later questions are added, as std::map does not move its
        // elements on insertion.
        auto& items = _items[key];
        for (const Champ& item : question.items) {
            QCheckBox* const box = case_a_cocher(_s, 18, "#dc2626");
            connect(box, &QCheckBox::toggled, this,
                    [this, key](bool on) { garde("case", [this, key, on] { _item_toggled(key, on); }); });
            items.emplace(std::string(item.key), box);
            body->addLayout(_row(box, core::qstring(item.label), "#1e293b", false));
        }
        QCheckBox* const aucun = case_a_cocher(_s, 18, "#16a34a");
        connect(aucun, &QCheckBox::toggled, this,
                [this, key](bool on) { garde("attestation", [this, key, on] { _aucun_toggled(key, on); }); });
        // The toggle handlers look the key up with at(), which throws when it is absent. Both maps
        // must therefore hold the same question keys before the user can click.
        _aucun.emplace(key, aucun);
        body->addLayout(_row(aucun, core::qstring(question.aucun), "#166534", true));
    }

    body->addSpacing(_s(6));
    _verdict = new QLabel();
    _verdict->setWordWrap(true);
    _verdict->setTextFormat(Qt::RichText);
    body->addWidget(_verdict);

    QStringList lines;
    for (const std::string_view line : KIT_CCR_REMISE) {
        // Escaped line by line, before the join adds the <br> tags that have to remain markup.
        lines << core::qstring(line).toHtmlEscaped();
    }
    // The prefix gives the first line its bullet and the separator gives the others theirs: lines
    // a and b become "• a<br>• b".
    _remise = new QLabel(QStringLiteral("• ") + lines.join(QStringLiteral("<br>• ")));
    _remise->setWordWrap(true);
    _remise->setTextFormat(Qt::RichText);
    _remise->setStyleSheet(QStringLiteral("QLabel{font-size:%1px;color:#475569;background:%2;border-radius:%3px;"
                                          "padding:%4px;}")
                               .arg(_s(11))
                               .arg(QLatin1String(pal.bg))
                               .arg(_s(8))
                               .arg(_s(8)));
    body->addWidget(_remise);
    body->addStretch(1);

    QPushButton* const effacer = bouton_secondaire(QStringLiteral("Effacer"), _s);
    connect(effacer, &QPushButton::clicked, this, [this] { garde("effacement", [this] { _reset(); }); });
    cadre.footer->addWidget(effacer);
    _btn_non = bouton_principal(QStringLiteral("Non éligible · ne plus proposer"), "#b45309", _s);
    connect(_btn_non, &QPushButton::clicked, this, [this] { garde("non éligible", [this] { _non_eligible(); }); });
    cadre.footer->addWidget(_btn_non, 1);
    _btn_ok = bouton_principal(QStringLiteral("Kit remis ✓"), pal.accent, _s);
    // setStyleSheet replaces the whole sheet, so the disabled look is appended to the existing one
    // to keep the button's normal style.
    _btn_ok->setStyleSheet(_btn_ok->styleSheet()
                           + QStringLiteral("QPushButton:disabled{background:#cbd5e1;color:#f8fafc;}"));
    connect(_btn_ok, &QPushButton::clicked, this, [this] { garde("kit remis", [this] { _kit_remis(); }); });
    cadre.footer->addWidget(_btn_ok, 1);
}

void KitColorectalPanel::_item_toggled(const std::string& key, bool on)
{
    // Ticking an item contradicts the attestation of the same question, so the attestation is
    // withdrawn. Unticking an item does not restore it: the patient has to attest again.
    QCheckBox* const aucun = _aucun.at(key);
    if (on && aucun->isChecked()) {
        // Without the blocker, this change would call _aucun_toggled and recompute once more for
        // the same click.
        const QSignalBlocker blocker(aucun);
        aucun->setChecked(false);
    }
    _recompute();
}

void KitColorectalPanel::_aucun_toggled(const std::string& key, bool on)
{
    // Attesting clears the question's items; withdrawing the attestation leaves them as they are.
    // With three items ticked, the blockers keep this to one recomputation instead of four.
    if (on) {
        for (const auto& entry : _items.at(key)) {
            const QSignalBlocker blocker(entry.second);
            entry.second->setChecked(false);
        }
    }
    _recompute();
}

std::pair<KitCcrCoches, KitCcrAucun> KitColorectalPanel::_state() const
{
    KitCcrCoches coches;
    KitCcrAucun aucun;
    for (const auto& [question, items] : _items) {
        // Indexing creates the entry even when nothing is ticked, so the rules receive an empty
        // set for that question and not a missing key.
        auto& ticked = coches[question];
        for (const auto& [item, box] : items) {
            if (box->isChecked()) {
                ticked.insert(item);
            }
        }
    }
    for (const auto& [question, box] : _aucun) {
        aucun[question] = box->isChecked();
    }
    return {coches, aucun};
}

KitCcrVerdict KitColorectalPanel::verdict() const
{
    const auto [coches, aucun] = _state();
    // The age goes in as typed text, empty or not a number included, so judging it is left to
    // kit_ccr_verdict. The lookup is dereferenced directly, so KIT_CCR_FIELDS must keep its "age"
    // entry.
    return kit_ccr_verdict(coches, aucun, _saisie("age")->text().toStdString());
}

void KitColorectalPanel::_recompute()
{
    const KitCcrVerdict current = verdict();
    const auto look = kit_colorectal_panel_detail::look(current.level);
    // Starts empty and puts a break before each reason, so a verdict without reasons ends cleanly
    // after its text.
    QString motifs;
    for (const std::string& motif : current.motifs) {
        motifs += QStringLiteral("<br>• ") + QString::fromStdString(motif).toHtmlEscaped();
    }
    // The four values go in through a single arg call, which substitutes them in one pass: a "%1"
    // inside a reason is shown as it is and not replaced. The texts are escaped because the label
    // renders rich text.
    _verdict->setText(QStringLiteral("%1 <b>%2</b><br>%3%4")
                          .arg(QString::fromUtf8(look.icon), QString::fromStdString(current.titre).toHtmlEscaped(),
                               QString::fromStdString(current.texte).toHtmlEscaped(), motifs));
    _verdict->setStyleSheet(style_bandeau(look.fg, look.bg, _s));
    const bool eligible = current.level == "eligible";
    _remise->setVisible(eligible);
    // Handing over stays visible but greyed out until the verdict is eligible, whereas the refusal
    // button is hidden unless the level is a blocking one.
    _btn_ok->setEnabled(eligible);
    _btn_non->setVisible(kit_ccr_bloquant(current.level));
}

void KitColorectalPanel::prefill()
{
    const nlohmann::ordered_json context
        = lire_contexte(_ctx, "[ENTRETIEN] context_provider error (kit colorectal): {}");
    // Read again at each prefill and overwritten even when the context has no value, in which case
    // the attestation gets empty pharmacy details.
    _officine = {valeur_contexte(context, "pharmacie").value_or(QString()).toStdString(),
                 valeur_contexte(context, "adresse_pharmacie").value_or(QString()).toStdString()};
    for (const auto& [key, input] : _saisies) {
        remplir_si_vide(input, context, key);
    }
}

// Unlike a reopening, this does not prefill, so the clear button leaves the identity fields blank.
// Signals are blocked throughout, so the verdict is computed once, on the fully emptied form, and
// not on half-cleared states.
void KitColorectalPanel::_reset()
{
    for (const auto& entry : _saisies) {
        const QSignalBlocker blocker(entry.second);
        entry.second->clear();
    }
    for (const auto& question : _items) {
        for (const auto& entry : question.second) {
            const QSignalBlocker blocker(entry.second);
            entry.second->setChecked(false);
        }
    }
    for (const auto& entry : _aucun) {
        const QSignalBlocker blocker(entry.second);
        entry.second->setChecked(false);
    }
    _recompute();
}

void KitColorectalPanel::reopen_check()
{
    // The reset has to come before the prefill, or it would wipe the identity just read from the
    // context.
    if (_panel_is_stale(_closed_at, *_services.clock)) {
        _reset();
    }
    // The closing time serves for one reopening; cleared here, it cannot make a later check reset
    // a form that is being filled in.
    _closed_at.reset();
    prefill();
    _recompute();
}

InterviewAnswers KitColorectalPanel::answers(const std::optional<KitCcrVerdict>& given) const
{
    const auto [coches, aucun] = _state();
    ChampsFiche champs;
    for (const auto& [key, input] : _saisies) {
        champs[key] = input->text().toStdString();
    }
    // A verdict whose level is empty is treated like no verdict at all, and the current one is
    // computed in its place.
    const bool usable = given && !given->level.empty();
    return kit_ccr_answers(coches, aucun, champs, usable ? *given : verdict());
}

// Does nothing without a callback, and in that case the patient reference is not computed either.
// Both outcomes use the same block key and differ in the number of days, category and label.
void KitColorectalPanel::_report(std::string_view category, std::string_view label, const KitCcrVerdict& current,
                                 int block_days)
{
    if (!_on_completed) {
        return;
    }
    const std::string nom = texte_saisi(_saisie("nom"));
    const std::string prenom = texte_saisi(_saisie("prenom"));
    const std::string naissance = texte_saisi(_saisie("naissance"));
    const std::string ref
        = empreinte(_ref_provider, nom, prenom, naissance, "[ENTRETIEN] empreinte kit colorectal incalculable : {}");
    // The answers are built inside the barrier too, so a throw there or in the callback ends in a
    // log line and the caller goes on to the attestation.
    const std::optional<std::string> failure = core::failure_text_of([&] {
        const InterviewResult result{
            .category = std::string(category),
            .label = std::string(label),
            .interview = "depistage_colorectal",
            .score = std::nullopt,
            .answers = answers(current),
            .patient_ref = ref,
            .patient_nom = nom,
            .patient_prenom = prenom,
            .patient_naissance = naissance,
            .block = NotificationBlock{.key = std::string(KIT_CCR_BLOCK_KEY), .days = block_days},
        };
        _on_completed(result.to_json());
    });
    if (failure) {
        log()->warn("[ENTRETIEN] callback on_completed échoué (kit colorectal) : {}", core::capped_for_log(*failure));
    }
}

// Takes the verdict from the caller but reads ticks and fields from the widgets, so it must run
// before _reset.
std::optional<std::filesystem::path> KitColorectalPanel::_attestation(const KitCcrVerdict& current, bool remis)
{
    const auto [coches, aucun] = _state();
    FicheKitCcr fiche {.date = maintenant(*_services.clock),
                       .coches = coches,
                       .aucun = aucun,
                       .verdict = current,
                       .remis = remis,
                       .pharmacie = _officine.first,
                       .adresse_pharmacie = _officine.second};
    for (const auto& [key, input] : _saisies) {
        fiche.champs[key] = texte_saisi(input);
    }
    std::filesystem::path path;
    const std::optional<std::string> failure
        = produire_document("[ENTRETIEN] attestation kit colorectal échouée : {}", _out_dir,
                            [&] { path = _services.kit_ccr_pdf(fiche, _out_dir); });
    // The message says that the act is recorded because both callers report before they come here;
    // reversing that order would make it untrue.
    if (failure) {
        _services.messages->warning(
            this, QStringLiteral("Kit dépistage colorectal"),
            QStringLiteral("L'acte est bien enregistré, mais l'attestation PDF n'a pas pu être générée :\n")
                + QString::fromStdString(*failure));
        return std::nullopt;
    }
    _services.open(core::utf8_of_path(path), this);
    return path;
}

void KitColorectalPanel::_kit_remis()
{
    // One copy serves the report and the attestation, so both state the same verdict.
    const KitCcrVerdict current = verdict();
    // Checked again here, so the eligibility rule does not rest on the button's enabled state
    // alone.
    if (current.level != "eligible") {
        return;
    }
    _report(INTERVIEW_DONE_CATEGORY_KIT_CCR, INTERVIEW_DONE_LABEL_KIT_CCR, current, KIT_CCR_REMIS_BLOCK_DAYS);
    _attestation(current, true);
    // Emptied before closing, so a reopening within the staleness delay does not show the previous
    // patient's answers.
    _reset();
    close();
}

void KitColorectalPanel::_non_eligible()
{
    const KitCcrVerdict current = verdict();
    // A blocking level without a number of days is refused as well: the duration is dereferenced
    // below, and the report needs it for the notification block.
    if (!kit_ccr_bloquant(current.level) || !current.block_days) {
        return;
    }
    _report(INTERVIEW_DONE_CATEGORY_KIT_CCR_NON, INTERVIEW_DONE_LABEL_KIT_CCR_NON, current, *current.block_days);
    _attestation(current, false);
    _reset();
    close();
}

} // namespace velmora::entretien
