#include "entretien/ui/toggle.h"

#include <utility>

#include <QHBoxLayout>
#include <QPushButton>

#include "core/exception_barrier.h"
#include "entretien/entretien_log.h"
#include "entretien/panel_palettes.h"

namespace velmora::entretien {

Toggle::Toggle(Scale scale, QWidget* parent) : QWidget(parent), _s(std::move(scale))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(_s(8));
    btn_oui = new QPushButton(QStringLiteral("OUI"), this);
    btn_non = new QPushButton(QStringLiteral("NON"), this);
    for (QPushButton* button : {btn_oui, btn_non}) {
        button->setCheckable(true);
        button->setFixedHeight(_s(34));
        button->setFixedWidth(_s(74));
        row->addWidget(button);
    }
    connect(btn_oui, &QPushButton::clicked, this, [this] { _click(true); });
    connect(btn_non, &QPushButton::clicked, this, [this] { _click(false); });
    _restyle();
}

void Toggle::_click(bool v)
{
    // The panels' score slots run inside the click: nothing they throw reaches the event loop.
    core::run_fail_open(log(), spdlog::level::warn, [this, v] { _set(v); }, "[ENTRETIEN] réponse OUI/NON : {}");
}

void Toggle::_set(std::optional<bool> v)
{
    value = v;
    btn_oui->setChecked(v == true);
    btn_non->setChecked(v == false);
    _restyle();
    Q_EMIT changed();
}

void Toggle::_restyle()
{
    const QString base = QStringLiteral("border:none;border-radius:%1px;font-weight:800;").arg(_s(8));
    const QString idle = QStringLiteral("background:#e2e8f0;color:#334155;");
    const auto selected = [](const char* colour) {
        return QStringLiteral("background:%1;color:white;").arg(QString::fromLatin1(colour));
    };
    const QString oui = value == true ? selected(TEAL.danger) : idle;
    const QString non = value == false ? selected(TEAL.accent) : idle;
    btn_oui->setStyleSheet(QStringLiteral("QPushButton{%1%2}").arg(base, oui));
    btn_non->setStyleSheet(QStringLiteral("QPushButton{%1%2}").arg(base, non));
}

} // namespace velmora::entretien
