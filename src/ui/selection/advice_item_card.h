#pragma once

// One selectable item of the end-of-sale ticket window: an eligibility, a free advice or a paid-product
// recommendation. The card carries a check box (in or out of the ticket), the item's text with an optional
// subtitle, a small comment button drawn as a speech bubble, and a collapsible comment box under which the
// reminder on how to write comments appears. A press anywhere on the card's free surface flips the check box
// as a click on the box would. A 1-to-5 rating row may be attached from outside; presses on it are left alone.
//
// The look comes from the application style sheet through the object names "Card" and "BlueCard". Every size
// goes through the font scale handed by the creator. GUI thread only.

#include <optional>

#include <QFrame>
#include <QPointer>
#include <QString>

#include "counter/process/display_scale.h"

class QCheckBox;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora::ui {

// Shown under every free-text comment box of the counter.
inline constexpr const char* MENTION_COMMENTAIRE
    = "Restez toujours objectif, pertinent et juste dans vos commentaires. Il est strictement interdit "
      "d'int\u00e9grer des commentaires discriminants, injurieux, racistes, sexistes, etc.";

struct FeedbackItemCardOptions {
    bool checked = true;
    // A blue card ("BlueCard") for a paid recommendation; only the frame colours differ.
    bool is_blue = false;
    // A second, lighter line under the text; nothing or an empty text adds no label.
    std::optional<QString> subtitle{};
    double font_scale = counter::FONT_SCALE_DEFAULT;
};

class FeedbackItemCard : public QFrame {
    Q_OBJECT

public:
    // `text` is shown as plain text (it comes from the server).
    explicit FeedbackItemCard(const QString& text, FeedbackItemCardOptions options = {}, QWidget* parent = nullptr);

    // The check box: ticked means the item goes on the ticket.
    QCheckBox* cb() const { return cb_; }

    // The comment with surrounding white space removed; empty when nothing was typed. Read whether the box is
    // open or collapsed.
    QString get_comment() const;

    // Appends a rating row at the end of the card's layout (after the mention) and keeps it as `rating_row`:
    // presses inside it no longer flip the check box. The card takes ownership through the layout.
    void attach_rating_row(QWidget* row);
    QWidget* rating_row() const { return rating_row_.data(); }

    // The inner widgets, for the window's tests and for focus handling.
    QPushButton* comment_button() const { return _btn_comment; }
    QPlainTextEdit* comment_area() const { return _comment_area; }
    QLabel* comment_mention() const { return _comment_mention; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int _s(double size) const;
    bool _has_comment() const;
    // Opens or collapses the comment box together with the mention; an opened box takes the focus.
    void _toggle_comment();
    void _on_comment_changed();
    void _set_comment_btn_style(bool has_comment);

    const double font_scale_;
    QVBoxLayout* main_lay_ = nullptr;
    QCheckBox* cb_ = nullptr;
    QPushButton* _btn_comment = nullptr;
    QPlainTextEdit* _comment_area = nullptr;
    QLabel* _comment_mention = nullptr;
    QPointer<QWidget> rating_row_;
};

} // namespace velmora::ui
