#pragma once

// What every widget of the POSOLOGIE tab shares: the default palette and how an injected one lies over it, the
// three origins of a line and the badge each shows, the statistics event of the tab's opening.

#include <map>

#include <QString>
#include <QStringList>

#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

// Colour key to "#rrggbb".
using PosologiePalette = std::map<QString, QString>;

// The tab's default colours: accent, accent2, bg, border, text, muted, ok, warn, bad.
const PosologiePalette& default_palette();

// A copy of the default palette with every entry of `injected` written over it (new keys added).
PosologiePalette palette_over(const PosologiePalette& injected);

// The colour of `key` in `palette`, empty when it has none.
QString colour(const PosologiePalette& palette, const QString& key);

inline const QString SOURCE_ORDONNANCE = QStringLiteral("ordonnance");
inline const QString SOURCE_PANIER = QStringLiteral("panier");
inline const QString SOURCE_MANUEL = QStringLiteral("manuel");

// The mode of a view without an open sale, and of a panel before its first view.
inline const QString MODE_VIDE = QStringLiteral("vide");

// A style sheet from its template: each bracketed number, such as [14], becomes its scaled value in whole
// pixels, and each bracketed palette key, such as [accent], that key's colour.
QString style_sheet(const QString& pattern, const ScaleFunction& scale, const PosologiePalette& palette);

// "ordonnance", "panier", "manuel", in this order.
QStringList sources_ligne();

// The badge text of a line's source: "saisi" for a line typed by hand, the source word itself when unknown.
QString badge_text(const QString& source);

// The statistics event of the tab's opening, from the sources of the lines shown.
QString evenement_ouverture(const QStringList& sources);

} // namespace velmora::trevalix::ui
