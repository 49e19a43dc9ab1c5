#pragma once

// QR codes on the counter's screen, and the gate for the links the main server sends with a substitution notice.

#include <optional>

#include <QPixmap>
#include <QString>

#include <nlohmann/json.hpp>

namespace velmora::ui {

// Light modules around the symbol in the pop-ups' QR images.
inline constexpr int QR_POPUP_QUIET_ZONE = 2;
// Longest link accepted from the server, in characters.
inline constexpr int SAFE_LINK_MAX_CHARS = 300;

namespace detail {

// The QR code of `data` (its UTF-8 bytes, error correction M, smallest version, 2 quiet modules on each side)
// painted black on white, every module a square of max(1, size_px / n) pixels for a matrix of n modules, never
// rescaled: the side is at most `size_px`, or n when `size_px` is smaller. Nothing when the data cannot be
// encoded (logged at debug level).
std::optional<QPixmap> _qr_pixmap(const QString& data, int size_px);

// The served link when it is a text that begins with "https://" (exact case) and holds at most 300 characters
// once the blanks at both ends are removed; otherwise the empty text. Any other value is read as its text
// first; absent, null and empty values give the empty text.
QString _safe_https(const nlohmann::json& url);

} // namespace detail

} // namespace velmora::ui
