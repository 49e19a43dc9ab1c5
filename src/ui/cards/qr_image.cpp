#include "ui/cards/qr_image.h"

#include <algorithm>
#include <exception>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "core/log.h"
#include "core/qr_matrix.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::ui::detail {

std::optional<QPixmap> _qr_pixmap(const QString& data, int size_px)
{
    std::optional<core::QrMatrix> matrix;
    try {
        matrix.emplace(core::encode_qr(data.toStdString(), QR_POPUP_QUIET_ZONE));
    } catch (const std::exception& e) {
        core::logger(counter::APP_LOGGER_NAME)->debug("[QR] Encodeur QR indisponible ({})", e.what());
        return std::nullopt;
    }
    const int n = matrix->size();
    const int cell = std::max(1, size_px / n);
    QImage image(n * cell, n * cell, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (matrix->dark(x, y)) {
                    painter.drawRect(x * cell, y * cell, cell, cell);
                }
            }
        }
    }
    return QPixmap::fromImage(image);
}

QString _safe_https(const nlohmann::json& url)
{
    if (!core::truthy(url)) {
        return {};
    }
    const std::string raw = core::py_value_text(url);
    const QString text = QString::fromStdString(raw).trimmed();
    if (text.startsWith(QStringLiteral("https://"), Qt::CaseSensitive) &&
        text.toUcs4().size() <= SAFE_LINK_MAX_CHARS) {
        return text;
    }
    return {};
}

} // namespace velmora::ui::detail
