#pragma once

// The violet card of a digital prescription's QR code at the top right: the server's title and text as plain
// text, a close button, never the keyboard focus; it closes by itself after 5 minutes. `closeClicked` comes
// before `closed` when the pharmacist closes it.

#include <optional>

#include <QLabel>
#include <QWidget>

#include "trevalix/qr_notification.h"
#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

inline constexpr double ECHELLE = 1.3;
inline constexpr int LARGEUR = 320;
inline constexpr int MARGE = 24;
inline constexpr int QR_TIMEOUT_MS = 300000;

class QrNoticeWidget final : public QWidget {
    Q_OBJECT

public:
    QrNoticeWidget(const QrNotice& notice, ScaleFunction scale = {}, int timeout_ms = QR_TIMEOUT_MS,
                   QWidget* parent = nullptr);

    QString title_text() const;
    // Nothing when the notice has no text.
    std::optional<QString> body_text() const;
    bool is_closed() const { return closed_; }

    // Moves the card to the top right of its screen, or to the height `y`, always within the screen.
    void place(std::optional<int> y = std::nullopt);
    // Closes the card (idempotent).
    void fermer();
    void fermer_clic();

Q_SIGNALS:
    void closed();
    void closeClicked();

private:
    const ScaleFunction base_;
    bool closed_ = false;
    QLabel* titre_ = nullptr;
    QLabel* texte_ = nullptr;
};

} // namespace velmora::trevalix::ui
