/*
 * Turns a URL into a grey QR image: make_qr_image encodes the text and passes the matrix to
 * qr_image_from_matrix, which paints square blocks of the size given by qr_module_px.
 */
#include "ticket_printer/gdi_qr_image.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/log.h"
#include "ticket_printer/gdi_layout.h"

namespace velmora::ticket_printer::gdi {

int qr_module_px(int modules, int target_px)
{
    // For 33 modules and 200 pixels the division gives 6, a side of 198. When the minimum is
    // larger than the quotient, the side exceeds target_px.
    return std::max(QR_MIN_MODULE_PX, modules > 0 ? target_px / modules : 0);
}

QImage qr_image_from_matrix(const core::QrMatrix& matrix, int target_px)
{
    const int modules = matrix.size();
    const int module_px = qr_module_px(modules, target_px);
    const int side = modules * module_px;
    QImage img(side, side, QImage::Format_Grayscale8);
    // An empty matrix gives a side of 0, which is a null image too.
    if (img.isNull()) {
        throw std::runtime_error("cannot allocate a QR image of " + std::to_string(side) + " pixels");
    }
    for (int y = 0; y < side; ++y) {
        uchar* row = img.scanLine(y);
        const int my = y / module_px;
        for (int x = 0; x < side; ++x) {
            row[x] = static_cast<uchar>(matrix.dark(x / module_px, my) ? BLACK : WHITE);
        }
    }
    return img;
}

std::optional<QImage> make_qr_image(const std::string& url, int target_px)
{
    try {
        return qr_image_from_matrix(core::encode_qr(url, QR_QUIET_ZONE), target_px);
    } catch (const std::exception& error) {
        core::logger("velmora")->debug("[GDI] QR encoder unavailable ({}) — QR rendered as text URL", error.what());
        return std::nullopt;
    }
}

} // namespace velmora::ticket_printer::gdi
