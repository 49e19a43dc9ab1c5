#include "entretien/ui/seg_select.h"

#include <QGridLayout>
#include <QPushButton>

#include "core/exception_barrier.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien {

SegSelect::SegSelect(std::vector<Option> options, Scale scale, const PanelPalette& palette, int columns,
                     QWidget* parent)
    : QWidget(parent), _s(detail::scale_or_ident(std::move(scale))), _pal(palette), _options(std::move(options))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(_s(6));
    const int per_row = columns != 0 ? columns : std::max(1, static_cast<int>(_options.size()));
    for (std::size_t i = 0; i < _options.size(); ++i) {
        const auto& [key, text] = _options[i];
        auto* button = new QPushButton(text, this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(_s(34));
        connect(button, &QPushButton::clicked, this, [this, key] {
            // The panels' slots run inside the click: nothing they throw reaches the event loop.
            core::run_fail_open(log(), spdlog::level::warn, [this, key] { set_value(key); }, "[ENTRETIEN] choix : {}");
        });
        _btns.emplace(key, button);
        const int index = static_cast<int>(i);
        grid->addWidget(button, index / per_row, index % per_row);
    }
    _restyle();
}

void SegSelect::set_value(std::optional<std::string> key, bool silent)
{
    _value = std::move(key);
    _restyle();
    if (!silent) {
        Q_EMIT changed();
    }
}

QString SegSelect::label() const
{
    for (const auto& [key, text] : _options) {
        if (key == _value) {
            return text;
        }
    }
    return {};
}

void SegSelect::_restyle()
{
    const QString common
        = QStringLiteral("border:none;border-radius:%1px;font-weight:700;font-size:%2px;padding:%3px;").arg(_s(8)).arg(_s(12)).arg(_s(4));
    const QString selected = QStringLiteral("background:%1;color:white;").arg(QLatin1String(_pal.accent));
    const QString idle = QStringLiteral("background:#e2e8f0;color:#334155;");
    for (const auto& [key, button] : _btns) {
        const bool on = key == _value;
        button->setChecked(on);
        button->setStyleSheet(QStringLiteral("QPushButton{%1%2}QPushButton:hover{background:%3;color:white;}")
                                  .arg(common, on ? selected : idle, QLatin1String(_pal.accent2)));
    }
}

} // namespace velmora::entretien
