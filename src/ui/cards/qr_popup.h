#pragma once

// The large QR code window that opens beside a substitution notice, for the patient to scan the notice's link
// from the screen. It never takes the focus, and closes on its button "✕", on a click anywhere on it, or after
// 90 seconds; whatever closed it, it emits `closed` and is destroyed by the event loop. It is never reused.
// GUI thread only.

#include <QString>
#include <QWidget>

#include "counter/process/display_scale.h"

class QCloseEvent;
class QMouseEvent;

namespace velmora::ui {

class QrCodePopup : public QWidget {
    Q_OBJECT

public:
    static constexpr int TIMEOUT_MS = 90000;
    // Base side (before scaling) of the QR image.
    static constexpr int QR_SIDE_PX = 260;

    // Builds the popup, hidden, for the QR code of `qr_text` (its text when no code can be made), with `caption`
    // under it when not empty, every size scaled by `font_scale`; starts its time-out.
    explicit QrCodePopup(const QString& qr_text, const QString& caption = QString(),
                         double font_scale = counter::FONT_SCALE_DEFAULT, QWidget* parent = nullptr);

    // Sizes the popup (at least the scaled 300 px wide), puts it left of `widget`'s frame with a scaled 10 px
    // gap and its top level with `widget`'s top, the left edge of the primary screen's available area as the
    // only bound, and shows it.
    void show_left_of(const QWidget& widget);

Q_SIGNALS:
    // The popup is closing, whatever closed it.
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int _s(double size) const;

    const double _font_scale;
};

} // namespace velmora::ui
