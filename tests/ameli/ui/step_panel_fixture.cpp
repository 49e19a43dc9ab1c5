#include "step_panel_fixture.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>

namespace velmora::ameli::ui::fixtures {

TestPanel::TestPanel(const std::vector<int>& counts, int items_before_form, bool identity_form)
{
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    auto* inner = new QWidget();
    body = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    for (int i = 0; i < items_before_form; ++i) {
        body->addWidget(new QLabel(QStringLiteral("En-tête %1").arg(i)));
    }
    if (identity_form) {
        auto* form = new QFormLayout();
        form->addRow(QStringLiteral("Nom"), new QLineEdit());
        body->addLayout(form);
    }
    int question = 0;
    for (const int count : counts) {
        body->addWidget(new QLabel(QStringLiteral("Groupe")));
        std::vector<QCheckBox*> boxes;
        for (int i = 0; i < count; ++i) {
            auto* row = new QHBoxLayout();
            auto* box = new QCheckBox();
            row->addWidget(box, 0, Qt::AlignTop);
            row->addWidget(new QLabel(QStringLiteral("Question %1").arg(question++)), 1);
            body->addLayout(row);
            boxes.push_back(box);
        }
        groups.push_back(boxes);
    }
    reinitialiser = new QPushButton(QStringLiteral("Réinitialiser"), this);
    outer->addWidget(reinitialiser);
    connect(reinitialiser, &QPushButton::clicked, this, [this] { reset(); });
    set_reset_entry([this] {
        ++own_resets;
        for (const auto& group : groups) {
            for (QCheckBox* box : group) {
                box->setChecked(false);
            }
        }
        for (const auto* inputs : {&_ouverts, &_complements}) {
            if (*inputs) {
                for (const auto& [key, input] : **inputs) {
                    input->setText(QStringLiteral("écrit par le panneau"));
                }
            }
        }
    });
}

} // namespace velmora::ameli::ui::fixtures
