#pragma once

// The OUI/NON toggle of an official-form question: OUI (acquired) in the interview's accent colour, NON (a point
// still to work on) in amber, unanswered in grey. A click never brings it back to unanswered; only
// `set_value` with nothing does.

#include <functional>
#include <optional>

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace velmora::ameli::ui {

class OuiNon : public QWidget {
    Q_OBJECT

public:
    using Scale = std::function<int(double)>;

    OuiNon(Scale scale, QString accent, QWidget* parent = nullptr);

    // Sets the answer, redraws, and emits `changed` unless silent; nothing also forgets the answer clicked.
    void set_value(std::optional<bool> v, bool silent = false);

    // The answer shown: nothing (unanswered), true (OUI) or false (NON).
    std::optional<bool> value{};
    // The answer the pharmacist clicked, which a typed detail never overrides; nothing before a click.
    std::optional<bool> choisi {};
    QPushButton* btn_oui = nullptr;
    QPushButton* btn_non = nullptr;

Q_SIGNALS:
    void changed();

private:
    void _restyle();

    Scale _s;
    QString accent_;
};

} // namespace velmora::ameli::ui
