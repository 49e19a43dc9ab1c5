#pragma once

// The eligibility bubble: a frameless, always-on-top tool window at the bottom right of the primary screen that
// never takes the keyboard focus. Under the title "Éligibilités détectées" it shows one coloured card per
// eligibility (at most ELIG_DISPLAY_MAX), each with an optional refusal toggle; from three cards on the cards
// are compact and fold open on a click of their header. An optional button "Imprimer ces éligibilités" hands
// over to printing and closes the bubble. It closes itself once, on a single-shot timer.
//
// GUI thread only: construction, placement, handlers, timer and both callbacks, which are called synchronously.

#include <functional>
#include <set>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "counter/process/display_scale.h"
#include "counter/model/patient_state.h"
#include "ui/cards/eligibility_palettes.h"

class QBoxLayout;
class QEvent;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora::ui {

inline constexpr int ELIG_BUBBLE_TIMEOUT_MS_DEFAULT = 20000;
// The close timer restarts at these after a refusal click and after a fold or unfold.
inline constexpr int ELIG_REFUSE_RESTART_MS = 20000;
inline constexpr int ELIG_FOLD_RESTART_MS = 30000;

// Calls its callback on each left-button release on the watched object; never consumes the event. Parented to
// the card header it watches, so it lives and dies with it.
class HeaderClickFilter : public QObject {
    Q_OBJECT

public:
    HeaderClickFilter(QObject* parent, std::function<void()> cb);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _cb;
};

struct EligibilityBubbleOptions {
    int timeout_ms = ELIG_BUBBLE_TIMEOUT_MS_DEFAULT;
    // Given: the print button shows; its click calls this, then closes the bubble. Read `printable` inside.
    std::function<void()> on_print{};
    // Given: cards with a category get a refusal toggle, which calls this with the item and its new state.
    std::function<void(const nlohmann::json& item, bool refused)> on_refuse{};
    QWidget* parent = nullptr;
};

class EligibilityNotificationWidget : public QWidget {
    Q_OBJECT

public:
    // Builds the whole bubble from the first ELIG_DISPLAY_MAX items and starts the close timer; does not show
    // it. `scale` gives every size at the moment it is used and must outlive the bubble.
    EligibilityNotificationWidget(const counter::DisplayScale& scale, const counter::EligibilityItems& eligibilities,
        EligibilityBubbleOptions options = {});

    // Sizes the bubble (width kept between s(300) and s(430)), puts it s(margin_right) from the right and
    // s(margin_bottom) up from the bottom of the primary screen's available area, just above `stack_above`
    // when given, and shows it without activating it.
    void show_bottom_right(int margin_right = 24, int margin_bottom = 84, QWidget* stack_above = nullptr);

    // Keeps x and puts the bubble's bottom s(gap) above `other`'s top, never above the available top.
    void move_above(const QWidget& other, int gap = 12);

    // The shown items not marked refused, in display order, unchanged.
    counter::EligibilityItems printable() const;

    // Closes once: stops the timer, hides, schedules the deletion and emits `closed`. Later calls do nothing.
    void close_bubble();

    bool is_closed() const { return _closed; }
    const counter::EligibilityItems& shown() const { return _shown; }
    const EligPalette& frame_palette() const { return _pal; }
    const QTimer& close_timer() const { return _timer; }

Q_SIGNALS:
    void closed();

private:
    struct FoldCard {
        QFrame* header = nullptr;
        QWidget* body = nullptr;
        QLabel* arrow = nullptr;
        QLabel* header_age = nullptr;
        QString accent;
        // The body holds at least one line; without one it opens to nothing and the header stays rounded.
        bool has_details = false;
    };

    int s(double size) const { return _scale.s(size); }
    void _add_card(QVBoxLayout* lay, const nlohmann::json& e, bool compact, int idx);
    QLabel* _add_header_elements(QBoxLayout* row, const nlohmann::json& e, const EligPalette& pal, bool compact,
        int idx);
    void _toggle_refuse(QPushButton* button, int idx, const EligPalette& pal);
    void _toggle(const FoldCard& card);
    void _refit();
    QString _header_style(const QString& accent, int top_radius, int bottom_radius) const;
    QString _refuse_style(const EligPalette& pal, bool refused) const;

    const counter::DisplayScale& _scale;
    bool _closed = false;
    std::function<void(const nlohmann::json&, bool)> _on_refuse;
    counter::EligibilityItems _shown;
    std::set<int> _refused_idx;
    EligPalette _pal;
    QTimer _timer;
};

} // namespace velmora::ui
