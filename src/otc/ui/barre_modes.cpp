#include "otc/ui/barre_modes.h"

#include <array>
#include <utility>

#include <QHBoxLayout>
#include <QPushButton>

#include "otc/ui/page_blocks.h"

namespace velmora::otc {

BarreModes::BarreModes(const std::map<std::string, QString>& palette, Scale scale, QWidget* parent)
    : QWidget(parent)
{
    const Palette pal = palette_page(palette);
    const Scale s = scale ? std::move(scale) : Scale([](int taille) { return taille; });
    setObjectName(QStringLiteral("BarreModes"));
    setStyleSheet(QStringLiteral("#BarreModes{background:white;}"));
    auto* rangee = new QHBoxLayout(this);
    rangee->setContentsMargins(s(10), s(6), s(10), s(6));
    rangee->setSpacing(s(6));

    const QString style = QStringLiteral("QPushButton{background:") + pal.bg + QStringLiteral(";color:") + pal.text
        + QStringLiteral(";border:none;border-radius:") + QString::number(s(13)) + QStringLiteral("px;padding:")
        + QString::number(s(6)) + QStringLiteral("px ") + QString::number(s(10)) + QStringLiteral("px;font-size:")
        + QString::number(s(12)) + QStringLiteral("px;font-weight:600;}QPushButton:checked{background:")
        + pal.accent + QStringLiteral(";color:white;}");
    const std::array<QString, 2> textes{QStringLiteral("Conseillère para"), QStringLiteral("Consultation OTC")};
    for (int index = 0; index < static_cast<int>(textes.size()); ++index) {
        auto* bouton = new QPushButton(textes.at(static_cast<std::size_t>(index)), this);
        bouton->setCheckable(true);
        bouton->setCursor(Qt::PointingHandCursor);
        bouton->setFocusPolicy(Qt::NoFocus);
        bouton->setStyleSheet(style);
        connect(bouton, &QPushButton::clicked, this,
                [this, index] { executer_garde("onglet", [this, index] { set_mode(index, true); }); });
        rangee->addWidget(bouton, 1);
        _boutons.push_back(bouton);
    }
    _mode = 0;
    _boutons.front()->setChecked(true);
}

void BarreModes::set_mode(int mode, bool emettre)
{
    for (std::size_t index = 0; index < _boutons.size(); ++index) {
        _boutons[index]->setChecked(static_cast<int>(index) == mode);
    }
    const bool change = mode != _mode;
    _mode = mode;
    if (emettre && change) {
        Q_EMIT modeChanged(mode);
    }
}

} // namespace velmora::otc
