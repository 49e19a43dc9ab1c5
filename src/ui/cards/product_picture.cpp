#include "ui/cards/product_picture.h"

namespace velmora::ui {

QPixmap pixmap_thumbnail(const QPixmap& pm, int max_side)
{
    if (pm.isNull()) {
        return pm;
    }
    return pm.scaled(max_side, max_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QPixmap> pixmap_thumbnail(const std::optional<QPixmap>& pm, int max_side)
{
    if (!pm) {
        return std::nullopt;
    }
    return pixmap_thumbnail(*pm, max_side);
}

} // namespace velmora::ui
