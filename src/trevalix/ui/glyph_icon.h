#pragma once

// The tab's vector icons, drawn without any image file: "close", "plus", "gear", "printer"; any other kind is a
// fully transparent icon. `size` is already scaled.

#include <QIcon>
#include <QString>

namespace velmora::trevalix::ui {

QIcon glyph_icon(const QString& kind, int size, const QString& color = QStringLiteral("#ffffff"));

} // namespace velmora::trevalix::ui
