#include "ameli/ui/oui_non.h"

#include <utility>

#include <QHBoxLayout>

namespace velmora::ameli::ui {

namespace {

const QString NEUTRE = QStringLiteral("background:#e2e8f0;color:#475569;");

} // namespace

OuiNon::OuiNon(Scale scale, QString accent, QWidget* parent)
    : QWidget(parent), _s(std::move(scale)), accent_(std::move(accent))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(_s(6));
    btn_oui = new QPushButton(QStringLiteral("OUI"), this);
    btn_non = new QPushButton(QStringLiteral("NON"), this);
    for (QPushButton* button : {btn_oui, btn_non}) {
        button->setCheckable(true);
        button->setFixedHeight(_s(28));
        button->setFixedWidth(_s(52));
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
    }
    connect(btn_oui, &QPushButton::clicked, this, [this] {
        choisi = true;
        set_value(true);
    });
    connect(btn_non, &QPushButton::clicked, this, [this] {
        choisi = false;
        set_value(false);
    });
    _restyle();
}

void OuiNon::set_value(std::optional<bool> v, bool silent)
{
    value = v;
    if (!v) {
        choisi.reset();
    }
    btn_oui->setChecked(v == true);
    btn_non->setChecked(v == false);
    _restyle();
    if (!silent) {
        Q_EMIT changed();
    }
}

void OuiNon::_restyle()
{
    const QString base = QStringLiteral("border:none;border-radius:%1px;font-weight:800;font-size:%2px;")
                             .arg(_s(7))
                             .arg(_s(11));
    const QString oui = value == true ? QStringLiteral("background:%1;color:white;").arg(accent_) : NEUTRE;
    const QString non = value == false ? QStringLiteral("background:#b45309;color:white;") : NEUTRE;
    btn_oui->setStyleSheet(QStringLiteral("QPushButton{%1%2}").arg(base, oui));
    btn_non->setStyleSheet(QStringLiteral("QPushButton{%1%2}").arg(base, non));
}

} // namespace velmora::ameli::ui
