#pragma once

// The product picture of the advice card scaled into the card's square slot on the GUI thread (the download and
// decoding happen on a worker thread, main/basket/product_picture.h).

#include <optional>

#include <QPixmap>

namespace velmora::ui {

// `pm` scaled into a max_side × max_side square, keeping its proportions, smoothly (small pictures are
// enlarged); a null pixmap comes back unchanged. GUI thread only.
QPixmap pixmap_thumbnail(const QPixmap& pm, int max_side);
std::optional<QPixmap> pixmap_thumbnail(const std::optional<QPixmap>& pm, int max_side);

} // namespace velmora::ui
