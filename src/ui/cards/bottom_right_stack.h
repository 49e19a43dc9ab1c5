#pragma once

// Placement shared by the cards of the bottom-right screen corner (the eligibility bubble, the amber substitution
// reminder, the check-up follow-up card): a card is sized to its content, put in the corner of the primary
// screen's available area and shown; a second card is stacked just above the first, never above the top of
// that area. Nothing is re-stacked later: a card that closes or grows leaves the others where they are.
//
// GUI thread only.

#include <QString>

#include "counter/process/display_scale.h"
#include "ui/cards/eligibility_palettes.h"

class QPushButton;
class QRect;
class QVBoxLayout;
class QWidget;

namespace velmora::ui {

inline constexpr int BOTTOM_RIGHT_MARGIN_RIGHT = 24;
inline constexpr int BOTTOM_RIGHT_MARGIN_BOTTOM = 84;
inline constexpr int BOTTOM_RIGHT_STACK_GAP = 12;
// Width bounds of a corner card, before scaling.
inline constexpr int BOTTOM_RIGHT_MIN_WIDTH = 300;
inline constexpr int BOTTOM_RIGHT_MAX_WIDTH = 430;

// The y that puts a card of `card_height` `gap_px` above a card whose top is at `other_top`, but never above
// `available_top`.
int stacked_top(int other_top, int card_height, int gap_px, int available_top);

// The available geometry of the primary screen (without the task bar); empty when there is no screen.
QRect primary_available_geometry();

// In this order: adjusts the card to its content, fixes its width to that width kept between s(300) and
// s(430), fixes its height to what its top-level layout needs at that width (when that layout has
// height-for-width, else adjusts it again), puts its top-left corner s(margin_right) left of and
// s(margin_bottom) above the available area's last column and row (minus the card's size), stacks it above
// `stack_above` when given, and shows it. Sizes go through `scale`.
void show_bottom_right(QWidget& card, const counter::DisplayScale& scale,
    int margin_right = BOTTOM_RIGHT_MARGIN_RIGHT, int margin_bottom = BOTTOM_RIGHT_MARGIN_BOTTOM,
    const QWidget* stack_above = nullptr);

// Keeps the card's x and puts its bottom s(gap) above `other`'s top edge, bounded by the available area's top
// (where the card may then cover `other`). Neither shows nor resizes anything.
void move_above(QWidget& card, const QWidget& other, const counter::DisplayScale& scale,
    int gap = BOTTOM_RIGHT_STACK_GAP);

// The body shared by the bottom-right cards: inside `window` (a transparent top-level window), one "Card"
// shadow frame in the palette's colours, with its content layout and a header row of the "⚕" mark, `title`
// and the "✕" button; the caller connects the button and adds its own rows to `content`.
struct CornerCardShell {
    QVBoxLayout* content;
    QPushButton* close_button;
};
CornerCardShell build_corner_card_shell(QWidget& window, const EligPalette& palette, const QString& title,
                                        const counter::DisplayScale& scale);

} // namespace velmora::ui
