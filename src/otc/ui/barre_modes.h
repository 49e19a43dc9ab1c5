#pragma once

// The two tabs at the top of the advice panel: "Conseillère para" (index 0, the advice chat) and "Consultation
// OTC" (index 1, the consultation page). The bar shows which one is active and reports the user's choice; the
// panel that owns it switches its pages. GUI thread only.

#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "otc/otc_palette.h"

class QPushButton;

namespace velmora::otc {

class BarreModes : public QWidget {
    Q_OBJECT

public:
    // `palette` overlays the consultation's default palette (keys bg, text, accent are read); without `scale`,
    // sizes are used as written.
    explicit BarreModes(const std::map<std::string, QString>& palette = {}, Scale scale = {},
                        QWidget* parent = nullptr);

    int mode() const { return _mode; }
    // Makes tab `mode` the active one; emits modeChanged only when `emettre` and the active tab changed.
    void set_mode(int mode, bool emettre = false);

    const std::vector<QPushButton*>& boutons() const { return _boutons; }

Q_SIGNALS:
    // A click made another tab active.
    void modeChanged(int mode);

private:
    std::vector<QPushButton*> _boutons;
    int _mode = 0;
};

} // namespace velmora::otc
