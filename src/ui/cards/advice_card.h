#pragma once

// The advice card: the pop-up shown at the top left of the counter once the main server has analysed a basket.
// Under "Conseils Patient" it shows the free advice with its context pill, and the recommended product (picture,
// name, sales phrase, posology, price), dressed in violet under "Le choix de la Pharmacie" when the pharmacy
// pinned it. "J'aime" / "Pas adapté" rate the recommendation and close the card; without a product a single
// "Fermer" closes it. The card also closes itself when its time-out runs out.
//
// It is a frameless, always-on-top tool window shown without activation, so typing in RarAzuvuv goes on. Its
// only way out is the signal `closed`, emitted at most once; `dismiss_silently` removes it without the signal.
// GUI thread only.

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "counter/process/display_scale.h"

class QBoxLayout;
class QLabel;
class QPixmap;
class QString;
class QTimer;

namespace velmora::ui {

// Life time of the card in milliseconds, counted from the end of its construction.
inline constexpr int NOTIF_TIMEOUT_MS = 15000;
// Base side (before scaling) of the square product picture slot.
inline constexpr int NOTIF_IMG_MAX = 150;
// Base width (before scaling) below which a placed card is widened.
inline constexpr int NOTIF_MIN_WIDTH = 430;
// Longest context pill, in characters.
inline constexpr int NOTIF_PILL_MAX_CHARS = 40;

// Sends a rating of an analysis to the main server. It is called on the GUI thread and must return at once,
// handing the request to a thread of its own (MainServerReports::rate does).
using AdviceRatingSender = std::function<void(const nlohmann::json& ordonnance_id, int rating)>;

// The context pill: the context when present (Python truthiness), else the badge when present, else nothing;
// trimmed of white space and cut to its first 40 characters. An empty result means no pill.
std::string advice_pill_text(const nlohmann::json& context, const nlohmann::json& badge);

// The price line of a selling price given as a number or as a text with a decimal comma or point: two decimals,
// a point, then " €" ("12.50 €"). Nothing when the price is not present or does not read as a finite number.
std::optional<std::string> advice_price_text(const nlohmann::json& selling_price);

// Whether the card shows a product: the recommendation is a map whose `name` is present.
bool advice_has_product(const nlohmann::json& recommendation);

// Whether the product block is the pharmacy's pinned choice: a product whose `epingle` is present.
bool advice_is_pinned(const nlohmann::json& recommendation);

struct NotificationWidgetOptions {
    // The free advice; the advice block exists only when it is present.
    nlohmann::json conseil_gratuit = "";
    // Context label of the advice, shown in the pill.
    nlohmann::json conseil_gratuit_context = "";
    // Shown in the pill when there is no context.
    nlohmann::json badge = "";
    // The recommended product; read for name, epingle, posologie and selling_price.
    nlohmann::json recommendation = nullptr;
    nlohmann::json sales_phrase = "";
    // The analysis id, sent with a rating as it was received.
    nlohmann::json ordonnance_id = "";
    int timeout_ms = NOTIF_TIMEOUT_MS;
    // The display scale at the time the card is built; every pixel size goes through it.
    double font_scale = counter::FONT_SCALE_DEFAULT;
    // Where a rating goes; empty: ratings are not sent, the card still closes.
    AdviceRatingSender send_rating{};
};

class NotificationWidget : public QWidget {
    Q_OBJECT

public:
    // Builds the whole card, hidden, and starts its time-out last.
    explicit NotificationWidget(NotificationWidgetOptions options, QWidget* parent = nullptr);

    // Puts the product picture, fitted into the slot, or hides the picture frame when `pm` is null (no
    // picture); does nothing on a card without a product.
    void set_product_pixmap(const QPixmap& pm);

    // Sizes the card (never narrower than the scaled minimum width), moves it to the top left of the primary
    // screen's available area, the margins scaled, and shows it without activating it.
    void show_top_left(int margin_left = 24, int margin_top = 24);

    // Removes the card (timer stopped, hidden, deletion scheduled) without emitting `closed`.
    void dismiss_silently();

    // True once the card was closed or dismissed.
    bool is_closed() const { return _closed; }

Q_SIGNALS:
    // The card was closed by the pharmacist, a rating or its time-out. Emitted at most once.
    void closed();

private:
    int _s(double size) const;
    void _build_header(QBoxLayout* card_layout);
    void _build_advice_block(QBoxLayout* card_layout, const std::string& pill, const QString& advice_text);
    void _build_product_block(QBoxLayout* card_layout, bool pinned, const NotificationWidgetOptions& options);
    void _build_buttons(QBoxLayout* card_layout, bool has_product);
    void _rate_and_close(int rating);
    // Stops the timer, hides the card and schedules its deletion; the first call only. Answers whether it ran.
    bool _remove();
    // The close operation; `reason` names the way out for the log.
    void _close(const std::string& reason);

    const double _font_scale;
    const nlohmann::json _ordonnance_id;
    const AdviceRatingSender _send_rating;
    bool _closed = false;
    QPointer<QLabel> _thumb_lbl;
    QTimer* _timer = nullptr;
};

} // namespace velmora::ui
