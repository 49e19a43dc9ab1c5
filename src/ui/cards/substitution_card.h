#pragma once

// The violet substitution notice: a compact card at the top right of the screen telling the counter that the
// box just scanned should be substituted. It shows the category, an optional commercial-agreement chip, the
// scanned brand with an arrow and up to three proposed products with their stock marks (or, without proposals,
// the notice's text and the brand bought), the seller line of the featured product, the barcode already put on
// the clipboard, and an optional link and QR code for the patient. It never takes the focus and closes itself
// after its display time; opening its QR code keeps it on screen until 5 s after the QR window closed.
// GUI thread only.

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "counter/process/display_scale.h"
#include "ui/cards/qr_popup.h"
#include "ui/shell/violet_style.h"

class QBoxLayout;
class QTimer;

namespace velmora::platform {
class UrlOpener;
}

namespace velmora::ui {

// The category pill's text for a category key: "biosimilaire", "hybride" and "generique" have their own
// labels (exact, case-sensitive lookup); any other key gives "Substitution".
QString substitution_category_label(const QString& category);

struct SubstitutionCardOptions {
    // Display time from construction, in milliseconds.
    int timeout_ms = 15000;
    // The barcode the hub has just put on the clipboard; empty when none.
    QString copied_cip{};
    // The font scale of the moment; every size goes through it after the card's own factor.
    double font_scale = counter::FONT_SCALE_DEFAULT;
    // Opens the notice's link in the web browser; null: a link click only logs that it cannot be opened.
    std::shared_ptr<platform::UrlOpener> url_opener{};
};

class SubstitutionNotificationWidget : public QWidget {
    Q_OBJECT

public:
    // The card's own enlargement of every size, on top of the font scale.
    static constexpr double SCALE = 1.3;
    // The display time left once the QR window has closed.
    static constexpr int AFTER_QR_MS = 5000;

    // Builds the whole card from `trigger` (the substitution rules' record for the scanned box), hidden, and
    // starts its close timer.
    explicit SubstitutionNotificationWidget(const nlohmann::json& trigger, SubstitutionCardOptions options = {},
                                            QWidget* parent = nullptr);

    // Fixes the width (the scaled 320 to 340 px), moves the card to the top right of the primary screen's
    // available area, the margins scaled by the font scale only, and shows it without activating it.
    void show_top_right(int margin_right = 24, int margin_top = 24);

    // Closes the card at once: timer stopped, hidden, deletion scheduled, then `closed` (which also closes the
    // QR window). Safe to call any number of times; only the first does anything.
    void _close();

    // True once `_close` has run: the card no longer occupies the top-right corner.
    bool is_closed() const { return _closed; }

    // The close timer (single-shot, owned by the card).
    QTimer* timer() const { return _timer; }
    // The QR window open for this card, or null.
    QrCodePopup* qr_popup() const { return _qr_popup; }

    // Sizes scaled by the card's factor and then the font scale: at least 1.
    int _ss(double px) const;

Q_SIGNALS:
    // Emitted once, when the card closes.
    void closed();

private Q_SLOTS:
    void _open_link(const QString& link);
    void _show_qr();
    void _on_qr_closed();
    void _close_qr_popup();

private:
    int _s(double px) const;
    void _build_header(QBoxLayout* layout, const nlohmann::json& trigger);
    void _build_body(QBoxLayout* layout, const nlohmann::json& trigger);
    void _build_link_row(QBoxLayout* layout, const nlohmann::json& trigger);

    const double _font_scale;
    const std::shared_ptr<platform::UrlOpener> _url_opener;
    bool _closed = false;
    QPointer<QrCodePopup> _qr_popup;
    QString _qr_data;
    QString _qr_caption;
    QTimer* _timer = nullptr;
};

} // namespace velmora::ui
