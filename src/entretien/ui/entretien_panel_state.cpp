/*
 * Recomputes what the panel shows from its inputs. Toggle values go through _reponses to
 * _update_score, which colours the score line and passes the score and the danger flag to
 * _sync_auto_alert; the banner takes a separate path, from one watched field through
 * _compute_banner to _update_banner. _auto_alert holds the last text the code itself put in the
 * alert box, and comparing the box with it is how a user's own text is told apart and kept. _reset
 * empties the inputs first, because the prefill and the recomputations after it read them back.
 */
#include "entretien/ui/entretien_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "entretien/entretien_log.h"
#include "entretien/opioides_tables.h"
#include "entretien/ui/panel_frame.h"
#include "entretien/ui/panel_support.h"
#include "entretien/ui/toggle.h"

// The interview panel's live state: the banner that follows its field, the prefill from the context, the
// reset, the score line and the automatic alert that the panel writes and withdraws only while it is its own.

namespace velmora::entretien {

namespace entretien_panel_state_detail {

struct BannerLook {
    const char* fg;
    const char* bg;
    const char* icon;
};

// A level outside the three tested here, an empty one included, gets the neutral grey information
// look, so a banner can still be drawn for it.
BannerLook look(std::string_view level)
{
    if (level == "now") {
        return {"#166534", "#dcfce7", "💉"};
    }
    if (level == "schedule") {
        return {"#b45309", "#fef3c7", "🗓️"};
    }
    if (level == "late") {
        return {"#334155", "#f1f5f9", "⚠️"};
    }
    return {"#334155", "#f1f5f9", "ℹ️"};
}

} // namespace entretien_panel_state_detail

// Gives null when no input is stored under the key. The keys looked up in this file come from the
// interview's spec, so callers test the result before using it.
QLineEdit* EntretienPanel::_saisie(std::string_view key) const
{
    for (const auto& [field_key, input] : _saisies) {
        if (field_key == key) {
            return input;
        }
    }
    return nullptr;
}

QPlainTextEdit* EntretienPanel::_zone(std::string_view key) const
{
    for (const auto& [zone_key, box] : _txt) {
        if (zone_key == key) {
            return box;
        }
    }
    return nullptr;
}

std::optional<StatusBanner> EntretienPanel::_compute_banner() const
{
    if (!_spec.dynamic_banner) {
        return std::nullopt;
    }
    const QLineEdit* const watched = _saisie(_spec.dynamic_banner->watch_field);
    if (watched == nullptr) {
        return std::nullopt;
    }
    std::optional<StatusBanner> status;
    // A throwing computation leaves status empty and comes back as text, so the banner is hidden
    // just as when there is nothing to show.
    const std::optional<std::string> failure = core::failure_text_of(
        [&] { status = _spec.dynamic_banner->compute(watched->text().toStdString()); });
    if (failure) {
        log()->debug("[ENTRETIEN] dynamic_banner compute error: {}", core::capped_for_log(*failure));
        return std::nullopt;
    }
    return status;
}

void EntretienPanel::_update_banner()
{
    if (_banner == nullptr) {
        return;
    }
    const std::optional<StatusBanner> status = _compute_banner();
    if (!status) {
        _banner->hide();
        return;
    }
    const auto look = entretien_panel_state_detail::look(status->level);
    _banner->setText(banner_rich_text(*status, QString::fromUtf8(look.icon)));
    _banner->setStyleSheet(style_bandeau(look.fg, look.bg, _s));
    _banner->show();
}

void EntretienPanel::prefill()
{
    nlohmann::ordered_json context = lire_contexte(_ctx, "[ENTRETIEN] context_provider error: {}");
    const auto by_interview = context.find("molecule_by_interview");
    // The molecule listed under this interview's key stands in when the context has no general
    // one. With {"molecule_by_interview": {"k": "X"}} and _spec.key "k", the field keyed
    // "molecule" is offered "X"; a general "molecule" value takes precedence.
    if (by_interview != context.end() && by_interview->is_object()) {
        const std::optional<QString> molecule = valeur_contexte(*by_interview, _spec.key);
        if (molecule && !valeur_contexte(context, "molecule")) {
            // Adding a key to an ordered_json object can move its storage, so by_interview must
            // not be used after this; the molecule was copied out beforehand.
            context["molecule"] = molecule->toStdString();
        }
    }
    for (const auto& [key, input] : _saisies) {
        remplir_si_vide(input, context, key);
    }
    _update_banner();
}

void EntretienPanel::_reset()
{
    for (const auto& entry : _saisies) {
        entry.second->clear();
    }
    for (Toggle* toggle : _toggles) {
        // The stored answer, the two buttons and the styling are separate state, so all of them
        // are put back together; the score reads the stored answer.
        toggle->value = std::nullopt;
        toggle->btn_oui->setChecked(false);
        toggle->btn_non->setChecked(false);
        toggle->_restyle();
    }
    for (const CheckGroup& group : _check_groups) {
        for (QCheckBox* box : group.boxes) {
            box->setChecked(false);
        }
    }
    for (const auto& entry : _txt) {
        entry.second->clear();
    }
    // Forgotten once the boxes are empty. If an alert stayed in its box while this was cleared, it
    // would later pass for the user's text and never be withdrawn.
    _auto_alert.clear();
    _reported = false;
    prefill();
    _update_score();
    _update_banner();
}

PomiAnswers EntretienPanel::_reponses() const
{
    PomiAnswers values;
    for (const Toggle* toggle : _toggles) {
        // Unanswered toggles are passed on as empty values, so position n in the answers is still
        // toggle n.
        values.push_back(toggle->value);
    }
    return values;
}

void EntretienPanel::_update_score()
{
    if (!_spec.scored || _score_lbl == nullptr) {
        return;
    }
    const int score = compute_pomi_score(_reponses());
    // The threshold itself counts as danger: with a threshold of 3, a score of 2 is normal and 3
    // raises the alert.
    const bool danger = score >= _spec.scored->threshold;
    _score_lbl->setText(QStringLiteral("Score %1 : %2 / %3")
                            .arg(QString::fromStdString(_spec.scored->label))
                            .arg(score)
                            .arg(_toggles.size()));
    _score_lbl->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;color:%2;")
                                  .arg(_s(14))
                                  .arg(QLatin1String(danger ? _spec.palette.danger : _spec.palette.accent)));
    if (_alert_lbl != nullptr) {
        _alert_lbl->setVisible(danger);
    }
    _sync_auto_alert(score, danger);
}

void EntretienPanel::_sync_auto_alert(int score, bool danger)
{
    if (!_spec.scored) {
        return;
    }
    QPlainTextEdit* const box = _spec.scored->alert_target.empty() ? nullptr : _zone(_spec.scored->alert_target);
    if (box == nullptr) {
        return;
    }
    const QLineEdit* const molecule_field
        = _spec.scored->molecule_field.empty() ? nullptr : _saisie(_spec.scored->molecule_field);
    const std::string molecule = molecule_field != nullptr ? molecule_field->text().toStdString() : std::string();
    // Trimmed, so a blank line added around the alert does not count as an edit when compared with
    // _auto_alert.
    const std::string current = box->toPlainText().trimmed().toStdString();
    if (danger) {
        std::string text = auto_alert_text(score, molecule);
        // Writes into an empty box or over its own last alert. If the score goes from 3 to 4 with
        // the alert untouched, the new text replaces the old; once the user has reworded it, the
        // box is left alone.
        if (current.empty() || current == _auto_alert) {
            box->setPlainText(QString::fromStdString(text));
            _auto_alert = std::move(text);
        }
        return;
    }
    // Below the threshold the alert is withdrawn if it is still word for word the one written; an
    // edited alert stays.
    if (!_auto_alert.empty() && current == _auto_alert) {
        box->clear();
        _auto_alert.clear();
    }
}

} // namespace velmora::entretien
