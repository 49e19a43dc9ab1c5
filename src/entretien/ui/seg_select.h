#pragma once

// The segmented selector of the test panels: a grid of push buttons, at most one highlighted, for an exclusive
// choice among a few options (age band, strip or rapid-test result, a five-step scale). `value` is the chosen
// key or nothing; a click sets it (and emits changed, also on the highlighted button), `set_value` sets it from
// data, silently when asked. GUI thread only.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "entretien/panel_palettes.h"
#include "entretien/scale.h"

class QPushButton;

namespace velmora::entretien {

class SegSelect : public QWidget {
    Q_OBJECT

public:
    using Option = std::pair<std::string, QString>;

    // `columns` buttons per row; 0 puts every option on one row.
    SegSelect(std::vector<Option> options, Scale scale, const PanelPalette& palette, int columns = 0,
              QWidget* parent = nullptr);

    // Stores `key` (nothing clears; a key no option has highlights nothing), restyles, then emits changed
    // unless `silent`.
    void set_value(std::optional<std::string> key, bool silent = false);
    // The label of the selected option, "" when none matches.
    QString label() const;
    // Highlights the button of `value` only.
    void _restyle();

    const std::optional<std::string>& value() const { return _value; }
    // The buttons by key.
    const std::map<std::string, QPushButton*, std::less<>>& buttons() const { return _btns; }

Q_SIGNALS:
    void changed();

private:
    const Scale _s;
    const PanelPalette _pal;
    const std::vector<Option> _options;
    std::optional<std::string> _value{};
    std::map<std::string, QPushButton*, std::less<>> _btns{};
};

} // namespace velmora::entretien
