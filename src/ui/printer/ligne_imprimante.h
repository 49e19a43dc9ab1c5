#pragma once

// One row of the ticket printer list: the readable name (elided), a second line saying what the printer is or
// where it is shared from, and a "Recommandée" badge on the recommended row. Office and virtual printers show in
// grey but stay ordinary rows.

#include <string>

#include <QWidget>

#include "ui/shell/poste_style.h"

namespace velmora::ui::poste {

class LigneImprimante : public QWidget {
    Q_OBJECT

public:
    // `nom`: the raw printer name; `largeur`: the dialog's content width (already scaled).
    LigneImprimante(const std::string& nom, std::string_view genre, bool recommandee, const Echelle& s, int largeur);
};

} // namespace velmora::ui::poste
