/*
 * Derives the panel's live displays from its current inputs: status banner, external sheet button,
 * asthma and adherence scores, and billing line. Each refresh first checks that its widgets exist,
 * so the same calls serve steps that lack some of them. Where a lookup on the typed text throws,
 * the display falls back to its neutral state. Billing runs from the act family, fixed by the
 * interview or found from a field, through the step number and the cycle year of the hosted
 * record, to a code and amount. The list of external sheets is stored by the button's refresh and
 * used later when they are opened.
 */
#include "entretien/ui/step_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/text_cap.h"
#include "entretien/entretien_log.h"
#include "entretien/opioides_tables.h"
#include "entretien/ui/panel_frame.h"
#include "ui/shell/plain_label.h"

namespace velmora::entretien {

namespace {

QString live_q(const std::string& s) { return QString::fromStdString(s); }

// A table's text as it goes into a rich-text label: escaped, so that a "<" or "&" shows as written.
QString live_html(const std::string& s)
{
    return live_q(s).toHtmlEscaped();
}

// Text colour first, background second. An unknown or empty level falls through to the neutral
// grey pair.
std::pair<const char*, const char*> banner_colours(const std::string& level)
{
    if (level == "now") {
        return {"#166534", "#dcfce7"};
    }
    if (level == "schedule" || level == "remind") {
        return {"#b45309", "#fef3c7"};
    }
    return {"#334155", "#f1f5f9"};
}

} // namespace

// Hides the label when there is no status or when its level, title and message are all empty; a
// single one of them is enough to show it.
void _style_banner(QLabel* lbl, const std::optional<StatusBanner>& status, const Scale& s)
{
    if (!status || (status->level.empty() && status->title.empty() && status->message.empty())) {
        lbl->hide();
        return;
    }
    const auto [fg, bg] = banner_colours(status->level);
    lbl->setText(banner_rich_text(*status));
    // The two-string arg() fills %1 and %2 together, then each following call takes the lowest
    // number left, so the order of the calls must match %3, %4 and %5.
    lbl->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:%3px;padding:%4px;font-size:%5px;}")
                           .arg(QString::fromUtf8(fg), QString::fromUtf8(bg))
                           .arg(s(8))
                           .arg(s(8))
                           .arg(s(12)));
    lbl->show();
}

// The box is created without a parent, so the caller has to place it in a layout or otherwise own
// it. In the style, %1 stands for both width and height and %3 for both checked colours, which
// keeps the pairs equal.
QCheckBox* _mk_checkbox(const Scale& s, const PanelPalette& pal)
{
    auto* box = new QCheckBox();
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator{width:%1px;height:%1px;border:2px solid #94a3b8;"
                                      "border-radius:%2px;background:white;}QCheckBox::indicator:checked{"
                                      "background:%3;border-color:%3;}")
                           .arg(s(18))
                           .arg(s(4))
                           .arg(QString::fromUtf8(pal.accent)));
    return box;
}

// Builds a bulleted box whose first bullet is in the template and whose others come from the
// separator: lines a and b give "• a<br>• b". The label has no parent, so the caller takes it
// over.
QLabel* _explain_box(const PanelPalette& pal, const Scale& s, const std::string& etitle,
                     const std::vector<std::string>& lines)
{
    QStringList escaped;
    for (const std::string& line : lines) {
        escaped << live_html(line);
    }
    // Title and lines go in through one arg() call, which substitutes them in a single pass, so a
    // "%2" inside the title is not taken for a placeholder.
    auto* label = new QLabel(
        QStringLiteral("<b>%1</b><br>• %2").arg(live_html(etitle), escaped.join(QStringLiteral("<br>• "))));
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("QLabel{color:#334155;background:%1;border-left:3px solid %2;border-radius:0 8px 8px 0;"
                                        "padding:%3px;font-size:%4px;margin:%5px 0;}")
                             .arg(QString::fromUtf8(pal.bg), QString::fromUtf8(pal.accent))
                             .arg(s(9))
                             .arg(s(11))
                             .arg(s(2)));
    return label;
}

void StepPanel::_update_banner()
{
    if (_banner == nullptr) {
        return;
    }
    // Stays unset when the interview has no banner, the sheets are not available, the watched
    // field is absent or the lookup throws; _style_banner then hides the label.
    std::optional<StatusBanner> status;
    if (_iv.banner && _services.fiches != nullptr) {
        if (const QLineEdit* watched = field(_iv.banner->field)) {
            try {
                status = _iv.banner->fn(watched->text().toStdString(), *_services.fiches);
            } catch (const std::exception&) {
                status.reset();
            }
        }
    }
    _style_banner(_banner, status, _scale);
}

// Looks up the sheets for the watched field and keeps them for _ouvrir_fiche_externe, so the
// button opens what its text and tooltip announced. A button that exists implies that
// _iv.fiche_externe is set, as the code below dereferences it on that basis.
void StepPanel::_update_fiche_externe()
{
    if (_btn_fiche == nullptr) {
        return;
    }
    try {
        const QLineEdit* watched = field(_iv.fiche_externe->field);
        _fiches_externes = _services.fiches != nullptr && watched != nullptr
            ? _iv.fiche_externe->fn(watched->text().toStdString(), *_services.fiches)
            : std::vector<std::pair<std::string, std::string>>{};
    } catch (const std::exception&) {
        _fiches_externes.clear();
    }
    const auto n = _fiches_externes.size();
    _btn_fiche->setEnabled(n >= 1);
    const QString libelle = live_q(_iv.fiche_externe->libelle);
    // The count appears from two sheets on: one leaves the plain label, two give the label
    // followed by "(2)".
    _btn_fiche->setText(n >= 2 ? QStringLiteral("%1 (%2)").arg(libelle).arg(n) : libelle);
    if (n == 0) {
        _btn_fiche->setToolTip(QString::fromUtf8(
            "Aucune fiche patient de l'OMéDIT pour cette molécule (ou molécule pas encore saisie)."));
        return;
    }
    QStringList labels;
    for (const auto& [label, address] : _fiches_externes) {
        labels << live_q(label);
    }
    _btn_fiche->setToolTip(ui::plain_tooltip(
        QString::fromUtf8(
            "Ouvre dans le navigateur la fiche patient de l'OMéDIT pour %1 (à imprimer et remettre au patient).")
            .arg(labels.join(QStringLiteral(", ")))));
}

void StepPanel::_ouvrir_fiche_externe()
{
    for (const auto& [label, address] : _fiches_externes) {
        // The try sits inside the loop so that one address that can't be opened is logged and the
        // following ones are still tried.
        try {
            if (!address.starts_with("http://") && !address.starts_with("https://")) {
                throw std::runtime_error("adresse refusée (http ou https seulement)");
            }
            if (!_services.open_url) {
                throw std::runtime_error("aucun navigateur");
            }
            _services.open_url(address);
        } catch (const std::exception& error) {
            log()->warn("[ENTRETIEN] fiche externe {} non ouverte : {}", label, core::capped_for_log(error.what()));
        }
    }
}

// Refreshes the asthma control score and the device instructions. The two parts are independent: a
// step without score selectors still goes on to the device.
void StepPanel::_recompute_act()
{
    const Scale& s = _scale;
    if (!_act.empty()) {
        // One unanswered selector is enough to withhold the verdict, because the missing points
        // could still carry the total past the threshold. The partial sum is shown all the same,
        // marked as incomplete.
        bool done = true;
        int total = 0;
        for (const SegSelect* selector : _act) {
            if (!selector->value() || selector->value()->empty()) {
                done = false;
            } else {
                // Selector values must be integers written as text, since std::stoi throws on
                // anything else and this method doesn't catch it.
                total += std::stoi(*selector->value());
            }
        }
        // The limit is strict: a complete total of 19 gives the warning, 20 gives the controlled
        // message.
        if (done && total < 20) {
            _act_lbl->setText(
                QString::fromUtf8("⚠️ <b>Asthme potentiellement non contrôlé</b> — score %1/25 (&lt; 20). "
                                  "Orienter vers le médecin.")
                    .arg(total));
            _act_lbl->setStyleSheet(QStringLiteral("QLabel{color:#b45309;background:#fef3c7;border-radius:%1px;padding:%2px;"
                                                   "font-size:%3px;}")
                                        .arg(s(8))
                                        .arg(s(8))
                                        .arg(s(12)));
        } else if (done) {
            _act_lbl->setText(QString::fromUtf8("✅ <b>Asthme contrôlé</b> — score %1/25 (≥ 20).").arg(total));
            _act_lbl->setStyleSheet(QStringLiteral("QLabel{color:#166534;background:#dcfce7;border-radius:%1px;padding:%2px;"
                                                   "font-size:%3px;}")
                                        .arg(s(8))
                                        .arg(s(8))
                                        .arg(s(12)));
        } else {
            _act_lbl->setText(QStringLiteral("Score ACT : %1 / 25 (incomplet)").arg(total));
            _act_lbl->setStyleSheet(QStringLiteral("QLabel{color:#64748b;font-size:%1px;}").arg(s(12)));
        }
    }
    if (_device == nullptr) {
        return;
    }
    const std::optional<std::string>& dev = _device->value();
    // With no device chosen, or after a reset, the banner is hidden so that the steps of the
    // previous device don't remain.
    if (!dev || dev->empty()) {
        _dev_banner->hide();
        return;
    }
    QStringList lines;
    for (const std::string& line : asthme_device_steps(*dev)) {
        lines << live_html(line);
    }
    _dev_banner->setText(QString::fromUtf8("<b>Gestes — %1</b><br>• %2")
                             .arg(live_html(asthme_device_label(*dev)), lines.join(QStringLiteral("<br>• "))));
    _dev_banner->setStyleSheet(QStringLiteral("QLabel{color:#164e63;background:#ecfeff;border-radius:%1px;padding:%2px;"
                                              "font-size:%3px;}")
                                   .arg(s(8))
                                   .arg(s(8))
                                   .arg(s(12)));
    _dev_banner->show();
}

void StepPanel::_update_score()
{
    if (_toggles.empty()) {
        return;
    }
    // Keeps three states per question, yes, no and unanswered, so that an open question is not
    // mistaken for a "non".
    std::vector<std::optional<bool>> values;
    for (const Toggle* toggle : _toggles) {
        values.push_back(toggle->value);
    }
    const int oui = compute_pomi_score(values);
    // Counts explicit "non" answers only. With four "non", one "oui" and one question open, the
    // label reads 4 / 6. The colour and the alert depend instead on the result of
    // compute_pomi_score, so open questions lower the displayed figure without raising the alert
    // by that count.
    const auto non = std::count(values.begin(), values.end(), std::optional<bool>(false));
    const bool danger = oui >= GIRERD_THRESHOLD;
    _score_lbl->setText(QString::fromUtf8("Score de Girerd : %1 / 6 (« non » favorables ; 6 = bonne observance)").arg(non));
    _score_lbl->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;color:%2;")
                                  .arg(_scale(14))
                                  .arg(QString::fromUtf8(danger ? _pal.danger : _pal.accent)));
    _alert_lbl->setVisible(danger);
}

// Returns the act family and, when it was looked up from a field, the molecule that goes with it.
// A family fixed by the interview wins and carries no molecule. An empty first member means
// undetermined, which billing_info passes on as no billing.
std::pair<std::optional<std::string>, std::optional<std::string>> StepPanel::_billing_family() const
{
    if (_iv.billing.family) {
        return {_iv.billing.family, std::nullopt};
    }
    if (_iv.billing.family_fn != nullptr && _iv.billing.field && _services.fiches != nullptr) {
        if (const QLineEdit* watched = field(*_iv.billing.field)) {
            try {
                return _iv.billing.family_fn(watched->text().toStdString(), *_services.fiches);
            } catch (const std::exception&) {
                return {std::nullopt, std::nullopt};
            }
        }
    }
    return {std::nullopt, std::nullopt};
}

// Reads the cycle year from the hosted record, as a number or as text: 3 and "3" both give 3. A
// missing entry, a zero, null or text that doesn't start with a number counts as year 1.
int StepPanel::_cycle_index()
{
    const nlohmann::json& dossier = _dossier_hds();
    const auto it = dossier.is_object() ? dossier.find("cycle_index") : dossier.end();
    if (!dossier.is_object() || it == dossier.end()) {
        return 1;
    }
    try {
        const int year = it->is_number() ? it->get<int>() : std::stoi(it->get<std::string>());
        return year == 0 ? 1 : year;
    } catch (const std::exception&) {
        return 1;
    }
}

// Combines family, step number and cycle year. Nothing is returned when the family is unknown or
// when billing_status has no answer for that combination; the molecule is attached only if it
// isn't empty.
std::optional<StepBilling> StepPanel::billing_info()
{
    const auto [family, molecule] = _billing_family();
    if (!family) {
        return std::nullopt;
    }
    std::optional<StepBilling> billing = billing_status(*family, _num, _cycle_index());
    if (billing && molecule && !molecule->empty()) {
        billing->molecule = molecule;
    }
    return billing;
}

// Shows one of three states, tried in this order: a determined act, a conflict between two
// families, or an act still to be determined. The first two return early, so the last text is the
// fallback.
void StepPanel::_update_billing()
{
    if (_billing_lbl == nullptr) {
        return;
    }
    const Scale& s = _scale;
    if (const std::optional<StepBilling> st = billing_info()) {
        const QString year = QString::fromUtf8(st->annee_1 ? "année 1" : "années suivantes");
        // A missing amount doesn't cancel the billing: the code is still shown, with a note in
        // place of the price.
        const QString amount
            = st->montant ? live_html(*st->montant) : QString::fromUtf8("montant non prévu pour cette étape");
        QStringList lines;
        lines << QString::fromUtf8("💶 <b>Facturer %1 — %2</b> (entretien %3/%4, %5)")
                     .arg(live_html(st->code), amount)
                     .arg(st->step)
                     .arg(st->n_steps)
                     .arg(year);
        QStringList details;
        if (st->molecule && !st->molecule->empty()) {
            details << live_html(*st->molecule);
        }
        details << QString::fromUtf8("séquence %1 au total").arg(live_html(st->total))
                << QStringLiteral("prise en charge %1 %").arg(st->pec);
        // The font size is substituted before the details, so that text coming from the tables is
        // inserted last and not searched for placeholders.
        lines << QStringLiteral("<span style='font-size:%1px'>%2</span>").arg(s(11)).arg(details.join(QString::fromUtf8(" · ")));
        // The enrolment act is mentioned at the first interview only, as an addition to the step's
        // own act.
        if (_num == 1) {
            lines << QString::fromUtf8("<span style='font-size:%1px'>+ %2 (adhésion, %3) si le patient adhère pour la "
                                       "première fois à ce thème</span>")
                         .arg(s(11))
                         .arg(live_html(st->adhesion.code), live_html(st->adhesion.montant));
        }
        _billing_lbl->setText(lines.join(QStringLiteral("<br>")));
        _billing_lbl->setStyleSheet(QStringLiteral("QLabel{color:#1e3a8a;background:#dbeafe;border:1px solid #60a5fa;"
                                                   "border-radius:%1px;padding:%2px;font-size:%3px;}")
                                        .arg(s(8))
                                        .arg(s(9))
                                        .arg(s(12)));
        return;
    }
    // Reached only without a determined act. It separates a combination whose molecules fall under
    // different acts from a molecule that is missing or not recognised; a failed lookup is shown
    // as the latter.
    std::vector<std::pair<std::string, std::string>> conflict;
    if (_iv.billing.field && _services.fiches != nullptr) {
        if (const QLineEdit* watched = field(*_iv.billing.field)) {
            try {
                conflict = anticancer_billing_conflict(watched->text().toStdString(), *_services.fiches);
            } catch (const std::exception&) {
                conflict.clear();
            }
        }
    }
    if (!conflict.empty()) {
        QStringList pairs;
        for (const auto& [label, code] : conflict) {
            // Gives each molecule label with its act code, such as "a → X, b → Y", so that the
            // user sees which codes compete.
            pairs << live_html(label) + QString::fromUtf8(" → ") + live_html(code);
        }
        _billing_lbl->setText(QString::fromUtf8("💶 <b>Facturation à trancher</b> — l'association mêle deux familles d'acte."
                                                "<br><span style='font-size:%1px'>%2. La convention ne précise pas quel "
                                                "acte prime pour une association : vérifier avant de facturer.</span>")
                                  .arg(s(11))
                                  .arg(pairs.join(QStringLiteral(", "))));
        _billing_lbl->setStyleSheet(QStringLiteral("QLabel{color:#92400e;background:#fef3c7;border:1px solid #f59e0b;"
                                                   "border-radius:%1px;padding:%2px;font-size:%3px;}")
                                        .arg(s(8))
                                        .arg(s(9))
                                        .arg(s(12)));
        return;
    }
    _billing_lbl->setText(QString::fromUtf8("💶 <b>Facturation à déterminer</b> — molécule non renseignée ou non reconnue."
                                            "<br><span style='font-size:%1px'>AC1/AC3 si long cours ou hormonothérapie, "
                                            "AC2/AC4 sinon.</span>")
                              .arg(s(11)));
    _billing_lbl->setStyleSheet(QStringLiteral("QLabel{color:#64748b;background:#f1f5f9;border:1px dashed #cbd5e1;"
                                               "border-radius:%1px;padding:%2px;font-size:%3px;}")
                                    .arg(s(8))
                                    .arg(s(9))
                                    .arg(s(12)));
}

} // namespace velmora::entretien
