#include "ameli/ui/complements_block.h"

#include <functional>
#include <stdexcept>

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>

#include "ameli/ui/ameli_panneau.h"
#include "ameli/ui/saisie_bornee.h"

namespace velmora::ameli::ui {

namespace {

// The reset in force, then the complement inputs emptied.
void clear_complements_on_reset(StepPanelSurface& panel)
{
    std::function<void()> reset_origine = panel.reset_entry();
    StepPanelSurface* surface = &panel;
    panel.set_reset_entry([reset_origine, surface] {
        if (reset_origine) {
            reset_origine();
        }
        if (surface->_complements) {
            for (const auto& [key, input] : *surface->_complements) {
                if (input) {
                    input->clear();
                }
            }
        }
    });
}

} // namespace

void inserer_complements(StepPanelSurface& panel, const std::vector<ComplementNeed>& besoins)
{
    if (besoins.empty()) {
        return;
    }
    auto* body = qobject_cast<QBoxLayout*>(_lignes_du_corps(panel.panel()));
    if (body == nullptr) {
        throw std::runtime_error("panneau sans corps vertical");
    }
    int index = 1;
    for (int i = 0; i < body->count(); ++i) {
        if (qobject_cast<QFormLayout*>(body->itemAt(i)->layout()) != nullptr) {
            index = i + 1;
            break;
        }
    }
    auto* title = new QLabel(QStringLiteral("Compléments pour la fiche officielle"));
    title->setStyleSheet(
        QStringLiteral("color:%1;font-weight:800;font-size:%2px;").arg(panel.accent()).arg(panel._s(11)));
    auto* note = new QLabel(QStringLiteral("Non renseignés ailleurs — laissés vides, ils resteront blancs sur la fiche."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#94a3b8;font-size:%1px;").arg(panel._s(10)));
    body->insertWidget(index, title);
    body->insertWidget(index + 1, note);
    panel._complements.emplace();

    auto* form = new QFormLayout();
    form->setSpacing(panel._s(5));
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const ComplementNeed& need : besoins) {
        auto* label = new QLabel(QString::fromStdString(need.libelle));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("font-size:%1px;color:#334155;").arg(panel._s(11)));
        auto* input = new QLineEdit();
        input->setPlaceholderText(QString::fromStdString(need.exemple));
        input->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #cbd5e1;border-radius:%1px;padding:%2px;"
                                            "font-size:%3px;}")
                                 .arg(panel._s(6))
                                 .arg(panel._s(4))
                                 .arg(panel._s(11)));
        const std::optional<Bornage> bornage
            = borner(*input, need.longueur_max, [&panel](double px) { return panel._s(px); });
        if (bornage) {
            input->setToolTip(
                QStringLiteral("%1 caractères au plus : la fiche les imprime en entier.").arg(need.longueur_max));
            // The input with its counter beside it, the refusal note under both.
            auto* ligne = new QHBoxLayout();
            ligne->setSpacing(panel._s(5));
            ligne->addWidget(input, 1);
            ligne->addWidget(bornage->compteur);
            auto* champ = new QVBoxLayout();
            champ->setSpacing(panel._s(2));
            champ->addLayout(ligne);
            champ->addWidget(bornage->note);
            form->addRow(label, champ);
        } else {
            form->addRow(label, input);
        }
        (*panel._complements)[need.cle] = input;
    }
    body->insertLayout(index + 2, form);
    if (!panel.reset_etendu) {
        clear_complements_on_reset(panel);
        panel.reset_etendu = true;
    }
}

} // namespace velmora::ameli::ui
