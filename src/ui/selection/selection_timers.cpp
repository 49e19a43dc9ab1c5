// The ticket window's timers (forced-print countdown and automatic print, 90-second auto-close), the reaction
// to the pharmacist's ticks, and the three close paths: accept, reject and the close event.

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include "core/text_cap.h"
#include "ui/selection/selection_dialog.h"
#include "ui/selection/selection_window_log.h"

namespace velmora::ui {

void SelectionDialog::_set_countdown_text(int seconds)
{
    _fp_label->setText(QStringLiteral("Impression automatique dans %1 s\u2026").arg(seconds));
}

void SelectionDialog::_start_force_print_timers()
{
    _fp_countdown_timer = new QTimer(this);
    connect(_fp_countdown_timer, &QTimer::timeout, this, guarded_slot("countdown", [this] { _tick_countdown(); }));
    _fp_countdown_timer->start(SELECTION_COUNTDOWN_MS);

    _fp_auto_timer = new QTimer(this);
    _fp_auto_timer->setSingleShot(true);
    connect(_fp_auto_timer, &QTimer::timeout, this, guarded_slot("auto print", [this] { _on_print(true); }));
    _fp_auto_timer->start(_fp_delay * 1000);
}

void SelectionDialog::_tick_countdown()
{
    --_fp_remaining;
    if (_fp_remaining > 0) {
        _set_countdown_text(_fp_remaining);
    } else {
        _fp_label->setText(QStringLiteral("Impression en cours\u2026"));
    }
}

void SelectionDialog::_stop_force_print_timers()
{
    if (_fp_countdown_timer != nullptr) {
        _fp_countdown_timer->stop();
    }
    if (_fp_auto_timer != nullptr) {
        _fp_auto_timer->stop();
    }
}

void SelectionDialog::_on_user_interaction()
{
    if (_force_print) {
        if (_fp_auto_timer == nullptr || !_fp_auto_timer->isActive()) {
            return;
        }
        _fp_remaining += FORCE_PRINT_INTERACTION_BONUS_S;
        _set_countdown_text(_fp_remaining);
        _fp_auto_timer->start(_fp_remaining * 1000);
        selection_log()->info("[UI] Interaction s\u00e9lection \u2014 auto-impression repouss\u00e9e \u00e0 {} s",
                              _fp_remaining);
        return;
    }
    if (_auto_close_timer != nullptr && _auto_close_timer->isActive()) {
        _auto_close_timer->start(SELECTION_AUTO_CLOSE_S * 1000);
    }
}

void SelectionDialog::_start_auto_close_timer()
{
    _auto_close_timer = new QTimer(this);
    _auto_close_timer->setSingleShot(true);
    connect(_auto_close_timer, &QTimer::timeout, this,
            guarded_slot("auto close", [this] { _on_auto_close_timeout(); }));
    _auto_close_timer->start(SELECTION_AUTO_CLOSE_S * 1000);
}

void SelectionDialog::_stop_auto_close_timer()
{
    if (_auto_close_timer != nullptr) {
        _auto_close_timer->stop();
    }
}

void SelectionDialog::_on_auto_close_timeout()
{
    selection_log()->info("[UI] Selection window auto-closed after {}s without action (no print)",
                          SELECTION_AUTO_CLOSE_S);
    _on_ignore();
}

void SelectionDialog::_fire_close_callback()
{
    if (_on_close_callback) {
        _on_close_callback();
    }
}

void SelectionDialog::_close_steps(const char* path)
{
    _stop_force_print_timers();
    _stop_auto_close_timer();
    try {
        _save_pos();
        _fire_close_callback();
    } catch (const std::exception& error) {
        selection_log()->error("[UI] erreur fermeture s\u00e9lection ({}): {}", path,
                               core::capped_for_log(error.what()));
    } catch (...) {
        selection_log()->error("[UI] erreur fermeture s\u00e9lection ({}): erreur inconnue", path);
    }
}

void SelectionDialog::accept()
{
    _close_steps("accept");
    QDialog::accept();
    ended_ = true;
}

void SelectionDialog::reject()
{
    if (_force_print) {
        return;
    }
    _close_steps("reject");
    QDialog::reject();
    ended_ = true;
}

void SelectionDialog::closeEvent(QCloseEvent* event)
{
    if (_force_print) {
        event->ignore();
        return;
    }
    if (!ended_) {
        _close_steps("closeEvent");
    }
    QDialog::closeEvent(event);
}

} // namespace velmora::ui
