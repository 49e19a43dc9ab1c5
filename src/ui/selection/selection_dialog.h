#pragma once

// The end-of-sale ticket window: at the end of a sale the pharmacist chooses which eligibilities, free advices
// and paid-product recommendations go on the paper ticket, comments and rates items, then prints ("Imprimer",
// or "Valider" when ticket printing is off) or dismisses the window ("✕").
//
// Two modes, fixed at construction:
// - forced print: no "✕", a countdown label, and the ticket prints by itself when the delay runs out; Escape
//   and close requests are refused; each advice tick pushes the automatic print back by 10 s;
// - normal: the window closes itself without printing after 90 s without action; each advice tick restarts
//   that delay.
// Every way of closing stops the timers, remembers the window position and calls the close callback.
//
// A frameless, always-on-top tool window that takes no focus when shown; the constructor leaves it hidden and
// placed. GUI thread only; the reports and the print run on daemon threads started as the window closes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include <nlohmann/json.hpp>

#include "counter/process/display_scale.h"
#include "ui/selection/selection_cards.h"
#include "ui/selection/selection_print.h"
#include "ui/selection/selection_services.h"

class QCloseEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace velmora::ui {

class FeedbackItemCard;

// Seconds without action after which a normal window closes itself without printing.
inline constexpr int SELECTION_AUTO_CLOSE_S = 90;
// Seconds added to the forced-print countdown per advice tick.
inline constexpr int FORCE_PRINT_INTERACTION_BONUS_S = 10;
// Shortest forced-print delay.
inline constexpr int FORCE_PRINT_MIN_DELAY_S = 5;
inline constexpr int SELECTION_COUNTDOWN_MS = 1000;
// Width of the window before scaling.
inline constexpr int SELECTION_WIDTH = 560;

struct SelectionDialogOptions {
    // The basket analysis that produced the advice, as its answer gave it.
    nlohmann::json ordonnance_id = nullptr;
    // At most three of each are shown.
    std::vector<nlohmann::json> conseils_gratuit{};
    std::vector<nlohmann::json> conseils_payant{};
    // Called on every close, possibly twice for one window (a system close).
    std::function<void()> on_close_callback{};
    bool force_print = false;
    // Seconds before the automatic print; below 5 counts as 5.
    int force_print_delay = 30;
    // Nothing or an empty list: no eligibility section.
    std::optional<std::vector<nlohmann::json>> eligibilities{};
    // Used only when the services serve no `selection_defaults`.
    SelectionDefaults selection_defaults{};
    // The font scale in force when the window is built.
    double font_scale = counter::FONT_SCALE_DEFAULT;
};

class SelectionDialog : public QDialog {
    Q_OBJECT

public:
    SelectionDialog(SelectionDialogOptions options, SelectionServices services, QWidget* parent = nullptr);

    const nlohmann::json& ordonnance_id() const { return _ordonnance_id; }
    const std::vector<FeedbackItemCard*>& cg_cards() const { return _cg_cards; }
    const std::vector<FeedbackItemCard*>& cp_cards() const { return _cp_cards; }
    const std::vector<FeedbackItemCard*>& elig_cards() const { return _elig_cards; }
    bool force_print() const { return _force_print; }
    int fp_delay() const { return _fp_delay; }
    int fp_remaining() const { return _fp_remaining; }
    double font_scale() const { return font_scale_; }

    // The timers, null until their mode starts them; the countdown label; the buttons ("✕" is null in
    // forced-print mode).
    QTimer* fp_countdown_timer() const { return _fp_countdown_timer; }
    QTimer* fp_auto_timer() const { return _fp_auto_timer; }
    QTimer* auto_close_timer() const { return _auto_close_timer; }
    QLabel* fp_label() const { return _fp_label; }
    QPushButton* print_button() const { return print_button_; }
    QPushButton* close_pill() const { return close_pill_; }
    QPushButton* printer_gear() const { return printer_gear_; }

    // What the cards say now, in display order.
    SelectionSnapshot snapshot() const;

    // The rating rows connect their change here: it counts as the pharmacist's action.
    void note_user_interaction() { _on_user_interaction(); }

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int _s(double size) const;

    // ---- construction ----
    QWidget* _build_header();
    // The served initial ticks, else `fallback` (also when reading the served ones fails).
    SelectionDefaults _initial_ticks(const SelectionDefaults& fallback) const;
    QWidget* _build_content(const SelectionDefaults& defaults);
    QWidget* _build_footer();
    void _add_section(QVBoxLayout* layout, const QString& title, const QString& colour);
    FeedbackItemCard* _make_card(const CardText& text, bool is_blue, QWidget* parent);

    // ---- placement ----
    ScreenAreas _screens() const;
    QPoint _clamp_to_visible(int x, int y) const;
    void _center_on_screen();
    void _save_pos();

    // ---- timers ----
    void _start_force_print_timers();
    void _tick_countdown();
    void _stop_force_print_timers();
    void _on_user_interaction();
    void _start_auto_close_timer();
    void _stop_auto_close_timer();
    void _on_auto_close_timeout();
    void _set_countdown_text(int seconds);

    // ---- endings ----
    void _on_print(bool automatic = false);
    void _on_ignore();
    void _on_change_printer();
    void _marquer_passage();
    void _start_reports(const counter::TicketFeedback& feedback, const std::vector<nlohmann::ordered_json>& comments,
                        bool printed) const;
    void _start_daemon(std::string name, std::function<void()> body) const;

    // ---- closing ----
    void _fire_close_callback();
    // Stops the timers, then saves the position and fires the callback, logging a failure with `path`.
    void _close_steps(const char* path);

    const SelectionServices services_;
    const double font_scale_;
    const nlohmann::json _ordonnance_id;
    const std::vector<nlohmann::json> _cg;
    const std::vector<nlohmann::json> _cp;
    const std::vector<nlohmann::json> _eligibilities;
    std::vector<FeedbackItemCard*> _cg_cards;
    std::vector<FeedbackItemCard*> _cp_cards;
    std::vector<FeedbackItemCard*> _elig_cards;
    const std::function<void()> _on_close_callback;
    const bool _force_print;
    const int _fp_delay;
    int _fp_remaining;
    QTimer* _fp_countdown_timer = nullptr;
    QTimer* _fp_auto_timer = nullptr;
    QTimer* _auto_close_timer = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QLabel* _fp_label = nullptr;
    QPushButton* print_button_ = nullptr;
    QPushButton* close_pill_ = nullptr;
    QPushButton* printer_gear_ = nullptr;
    // Set once accept or reject has closed the window: a later close request then only closes.
    bool ended_ = false;
};

} // namespace velmora::ui
