#pragma once

// A step panel shaped as the chronic-care panel is: an "Informations patient" form, then per group a heading
// and one row per question (checkbox, then label) in the body layout of its only scroll area, a
// "Réinitialiser" button calling the reset entry in force, and its own reset unchecking every checkbox.

#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ameli/ui/step_panel_surface.h"

namespace velmora::ameli::ui::fixtures {

class TestPanel : public QWidget, public StepPanelSurface {
public:
    // One group per count; `items_before_form` labels precede the identity form (none: no identity form).
    explicit TestPanel(const std::vector<int>& counts, int items_before_form = 0, bool identity_form = true);

    QWidget& panel() override { return *this; }
    std::vector<std::vector<QCheckBox*>> group_checkboxes() const override { return groups; }
    int _s(double px) const override { return static_cast<int>(px * 2); }
    QString accent() const override { return QStringLiteral("#0f766e"); }

    std::vector<std::vector<QCheckBox*>> groups{};
    QVBoxLayout* body = nullptr;
    QPushButton* reinitialiser = nullptr;
    int own_resets = 0;
};

} // namespace velmora::ameli::ui::fixtures
