#pragma once

// The contract generic cascade: when the makers of a substitution notice carry an action (the pharmacy's
// contract regime), the counter shows one violet popup per maker in the top-right corner, one under the other in
// the served order: first the out-of-stock makers to order, then the maker to dispense. The popups of one
// cascade share one column width and one font factor, and appear one after the other with a short fade.
// GUI thread only.

#include <functional>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "counter/process/display_scale.h"

class QTimer;

namespace velmora::ui {

class GeneriqueurLogoCache;

// Delay between the appearance of two successive popups of a cascade.
inline constexpr int GENERIQUE_CASCADE_STAGGER_MS = 440;
// Duration of the fade-in of one popup.
inline constexpr int GENERIQUE_CASCADE_FADE_MS = 160;

struct GeneriqueCascadePopupOptions {
    int timeout_ms = 15000;
    // The cascade's common font factor, applied after the popup's own enlargement.
    double font_k = 1.0;
    // Position in the cascade from 1, and the cascade's size; the rank pill shows from two popups on.
    int rank = 0;
    int total = 0;
    // The barcode just put on the clipboard, announced by this popup when not empty.
    QString copied_cip{};
    // The counter's font scale at creation.
    double font_scale = counter::FONT_SCALE_DEFAULT;
    // Where the makers' logos come from; without it the header shows the maker's name in a text pill.
    GeneriqueurLogoCache* logos = nullptr;
};

// One popup of a cascade, for one candidate of the trigger. Built hidden with its display timer running; the
// cascade places and shows it. It never takes the focus and closes on its button, on its timer or when the hub
// replaces the cascade; once closed it deletes itself through the event loop.
class GeneriqueCascadePopup : public QWidget {
    Q_OBJECT

public:
    // Enlargement of every size of the popup, before the cascade's font factor.
    static constexpr double SCALE = 1.12;

    GeneriqueCascadePopup(const nlohmann::json& trigger, const nlohmann::json& candidate,
                          const GeneriqueCascadePopupOptions& options = {}, QWidget* parent = nullptr);

    // A design size enlarged by the popup's factor under `font_scale`: at least 1 pixel.
    static int _ss(double px, double font_scale);
    // A design size through the counter's scale, the popup's factor and the cascade's font factor; at least 1.
    int _fs(double px) const;

    // Whether the popup has closed (for good). A popup occupies its corner until then.
    bool is_closed() const { return _closed; }
    double font_k() const { return _k; }
    // The single-shot display timer, started at construction; its time-out closes the popup.
    const QTimer* display_timer() const { return _timer; }

public Q_SLOTS:
    // Stops the timer, hides the popup, defers its deletion and emits `closed`; later calls do nothing.
    void _close();

Q_SIGNALS:
    void closed();

private:
    void _build(const nlohmann::json& trigger, const nlohmann::json& candidate,
                const GeneriqueCascadePopupOptions& options);

    bool _closed = false;
    double _k = 1.0;
    double _font_scale = counter::FONT_SCALE_DEFAULT;
    QTimer* _timer = nullptr;
};

// Arms `fire` to run once, `delay_ms` milliseconds from now, on the GUI thread. The default is a single-shot
// QTimer with `context` as its context object (no call once the context is destroyed).
using CascadeScheduler = std::function<void(int delay_ms, QObject* context, std::function<void()> fire)>;

struct CascadeEnvironment {
    double font_scale = counter::FONT_SCALE_DEFAULT;
    GeneriqueurLogoCache* logos = nullptr;
    // The available geometry of the primary screen by default.
    std::function<QRect()> available_geometry{};
    // A single-shot QTimer by default.
    CascadeScheduler schedule{};
};

// The cascade's common font factor: 1.0 when the widest popup's need fits the widest column `max_w`, otherwise
// max_w / needed, never below 0.75.
double cascade_font_factor(int needed, int max_w);

// The cascade's column width for the widest need of its popups: between the popup-scaled 310 and 360 pixels.
int cascade_column_width(int widest, double font_scale);

namespace detail {

// Shows `w` after `delay_ms` (0: at the next turn of the event loop) unless it has closed meanwhile, its window
// opacity animated from 0 to 1 over GENERIQUE_CASCADE_FADE_MS. Returns at once.
void _appear_with_fade(GeneriqueCascadePopup* w, int delay_ms, const CascadeScheduler& schedule = {});

// Builds one popup per candidate of `trigger` in the served order, numbered when there are two or more; only the
// popups whose candidate's action is "propose" announce `copied_cip`. When the widest popup needs more than the
// widest column allowed, every popup is rebuilt with one smaller font factor (never below 0.75). All get one
// column width and are placed at once from the top-right corner downwards, each kept above the bottom of the
// screen, and appear GENERIQUE_CASCADE_STAGGER_MS apart. The empty list when the trigger has no candidates.
std::vector<QPointer<GeneriqueCascadePopup>> _spawn_generique_cascade(const nlohmann::json& trigger,
                                                                      int timeout_ms, const QString& copied_cip,
                                                                      const CascadeEnvironment& env);

} // namespace detail

} // namespace velmora::ui
