#pragma once

// The thumbs under a chat answer (the assistant's, the advice chat's, and an OTC advice sheet's): 👍 for a
// useful answer, 👎 for one to review. A free toggle: a click chooses a thumb, a second click on it withdraws the
// opinion, a click on the other thumb changes it. The choice shows three ways: the chosen thumb wears a pill with
// an `accent` border, the other thumb is dimmed, and a label says it in words. Every change is emitted, the
// withdrawal included, so that a withdrawn opinion does not stay counted. The row never talks to a server and
// keeps no exchange id: whoever places it binds the id into its relay. GUI thread only.

#include <functional>
#include <map>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "chat/ui/conseil_palette.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmora::ui {

class FeedbackThumbsRow : public QWidget {
    Q_OBJECT

public:
    // The state texts by rating; 0 has none.
    static const std::map<int, QString> LIBELLES;

    // Reads `bg`, `accent` and `accent2` of the palette. Starts without an opinion and emits nothing; the rating
    // cannot be set from outside.
    explicit FeedbackThumbsRow(ChatPalette palette, ChatScale scale = {}, QWidget* parent = nullptr);

    // 1 useful, -1 to review, 0 no opinion.
    int rating() const { return _rating; }
    QToolButton* btn_up() const { return _btn_up; }
    QToolButton* btn_down() const { return _btn_down; }
    QLabel* etat() const { return _etat; }

Q_SIGNALS:
    // The rating after each click: 1, -1 or 0.
    void ratingChanged(int rating);

private:
    void _clic(int val);
    void _rafraichir();
    int _px(double size) const;

    const ChatPalette _pal;
    const ChatScale _s;
    int _rating = 0;
    QToolButton* _btn_up = nullptr;
    QToolButton* _btn_down = nullptr;
    QLabel* _etat = nullptr;
};

// What `_inserer_pouces` needs of a chat panel: its message column (a vertical layout that always ends with one
// stretch), its scroll to the end, and its feedback signal (exchange id, rating).
struct ColonneMessages {
    QVBoxLayout* msg_lay = nullptr;
    std::function<void()> scroll_to_bottom{};
    std::function<void(const nlohmann::ordered_json& exchange_id, int rating)> feedback_requested{};
};

// Puts a new thumbs row just before the column's trailing stretch (under the last bubble), relays each of its
// ratings with `exchange_id` bound now, then scrolls to the end. A null `exchange_id` (an exchange the server did
// not record) gets no row; any other value, 0 and "" included, gets one.
void _inserer_pouces(const ColonneMessages& panel, const ChatPalette& palette, const nlohmann::ordered_json& exchange_id,
                     const ChatScale& scale = {});

} // namespace velmora::ui
