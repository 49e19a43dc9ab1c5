#pragma once

// QR codes of the image ticket: drawn at their final size with a whole number of pixels per module, so that
// they are pasted into the ticket without any resampling.

#include <optional>
#include <string>

#include <QImage>

#include "core/qr_matrix.h"

namespace velmora::ticket_printer::gdi {

// Quiet zone drawn around each symbol, in modules.
inline constexpr int QR_QUIET_ZONE = 2;

// Side of one module in pixels for `modules` modules (quiet zone included) fitting `target_px`: the largest
// whole size that fits, never below QR_MIN_MODULE_PX.
int qr_module_px(int modules, int target_px);

// The matrix drawn as a square grey image, black modules on white, `qr_module_px` pixels per module.
QImage qr_image_from_matrix(const core::QrMatrix& matrix, int target_px);

// The QR image of a URL (level M, smallest version, quiet zone of QR_QUIET_ZONE), or nothing when it cannot be
// made; the failure is logged at debug level and the caller prints the URL as text instead.
std::optional<QImage> make_qr_image(const std::string& url, int target_px);

} // namespace velmora::ticket_printer::gdi
