#pragma once

// The OUI/NON answer of a scored yes/no question: two checkable buttons side by side, at most one selected, and
// an answer that stays unset until the pharmacist clicks. A selected OUI is painted in the teal palette's
// danger red, a selected NON in its accent. GUI thread only.

#include <optional>

#include <QWidget>

#include "entretien/scale.h"

class QPushButton;

namespace velmora::entretien {

class Toggle : public QWidget {
    Q_OBJECT

public:
    explicit Toggle(Scale scale, QWidget* parent = nullptr);

    // Stores the answer, checks the matching button, repaints and emits changed. Clicks call it.
    void _set(std::optional<bool> v);
    // Repaints both buttons from `value` alone. A panel that starts over sets `value` to none, unchecks both
    // buttons and calls it, without a changed signal.
    void _restyle();

    std::optional<bool> value{}; // none: not answered; true: OUI; false: NON
    QPushButton* btn_oui = nullptr;
    QPushButton* btn_non = nullptr;

Q_SIGNALS:
    void changed();

private:
    void _click(bool v);

    const Scale _s;
};

} // namespace velmora::entretien
