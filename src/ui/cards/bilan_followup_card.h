#pragma once

// The prevention check-up follow-up card: when the patient at the counter had a prevention check-up billed
// recently, a small amber card in the bottom-right corner asks "Avez-vous récupéré les résultats de votre bilan
// de prévention ?" with the buttons "Oui" and "Non". It waits for an answer, with only a long safety net
// (120 s by default). "Oui" or "Non" reaches the answer callback once (true for "Oui") and closes the card;
// the close button and the safety net close it without any answer, so nothing is recorded and the question
// comes back at the next visit.
//
// Use by the hub (GUI thread only; the callback is called synchronously on it):
//     auto* card = new BilanFollowupWidget(scale, {.last_billed_label = "10/07/2026",
//                                                  .on_answer = [fp](bool yes) { record(fp, yes); }});
//     card->show_bottom_right();                       // or with stack_above
//     if (bubble open and visible) bubble->move_above(*card);
//     ...
//     if (!card->is_closed()) card->_close();          // before replacing it with the next question
// The card is built without parent (a top-level window) and deletes itself through the event loop once
// closed: keep it in a QPointer.

#include <functional>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "counter/process/display_scale.h"
#include "ui/cards/bottom_right_stack.h"
#include "ui/cards/eligibility_palettes.h"

namespace velmora::ui {

inline constexpr int BILAN_FOLLOWUP_TIMEOUT_MS_DEFAULT = 120000;

struct BilanFollowupOptions {
    // Billing date of the check-up as shown at the counter (JJ/MM/AAAA); empty when no readable date is known.
    QString last_billed_label{};
    // Safety net: the card closes unanswered after this many milliseconds.
    int timeout_ms = BILAN_FOLLOWUP_TIMEOUT_MS_DEFAULT;
    // Called once with true for "Oui", false for "Non"; never on a close without answer. What it throws is
    // logged at debug level and goes no further.
    std::function<void(bool yes)> on_answer{};
    QWidget* parent = nullptr;
};

class BilanFollowupWidget : public QWidget {
    Q_OBJECT

public:
    // The amber palette of the eligibility bubble.
    static constexpr EligPalette PAL = AMBER;

    // Builds the card and starts the safety net; does not show it. `scale` gives every size at the moment it
    // is used and must outlive the card.
    explicit BilanFollowupWidget(const counter::DisplayScale& scale, BilanFollowupOptions options = {});

    // The bottom-right placement of the corner's cards (see bottom_right_stack.h), then shown.
    void show_bottom_right(int margin_right = BOTTOM_RIGHT_MARGIN_RIGHT,
        int margin_bottom = BOTTOM_RIGHT_MARGIN_BOTTOM, QWidget* stack_above = nullptr);

    // Keeps x and puts the card's bottom s(gap) above `other`'s top, never above the available top.
    void move_above(const QWidget& other, int gap = BOTTOM_RIGHT_STACK_GAP);

    // Closes once: stops the safety net, hides, schedules the deletion and emits `closed` last. Later calls do
    // nothing. Called by the close button and the safety net; the hub calls it before showing a new question.
    void _close();

    // True once `_close` has run: the card no longer occupies the corner.
    bool is_closed() const { return _closed; }
    const QTimer& close_timer() const { return *_timer; }

Q_SIGNALS:
    // Emitted once, when the card closes for any reason.
    void closed();

private:
    int s(double size) const { return _scale.s(size); }
    // Takes the answer: the callback at most once, then the card closes whatever the callback did.
    void _answer(bool yes);

    const counter::DisplayScale& _scale;
    bool _closed = false;
    std::function<void(bool)> _on_answer;
    QTimer* _timer = nullptr; // child of the card
};

} // namespace velmora::ui
