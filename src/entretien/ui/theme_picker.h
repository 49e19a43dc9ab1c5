#pragma once

// The theme choice of a thematic chronic-care interview: a small always-on-top window beside the ENTRETIEN tab
// with one tick box per theme of the accompaniment, pre-ticked from the gaps of the evaluation, a badge on the
// themes recommended ("recommandé") or already done ("déjà fait"), and "Ouvrir l'entretien", which hands the
// ticked themes, in the catalogue's order and never none, to the flow. GUI thread only.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "entretien/panel_palettes.h"
#include "entretien/scale.h"
#include "entretien/ui/panel_messages.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace velmora::entretien {

class ThemePicker : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 360;
    using OnOpen = std::function<void(const std::vector<std::string>& themes)>;

    // `key` names a kind with themes. `messages` answers the empty choice; null: the Qt boxes.
    ThemePicker(std::string key, int num, const std::set<std::string>& recommended,
                const std::set<std::string>& covered, Scale scale = {}, OnOpen on_open = {},
                std::shared_ptr<PanelMessages> messages = {}, QWidget* parent = nullptr);

    // Fits the height to the content, then opens the picker just left of the tab `handle`.
    void show_next_to(QWidget* handle);
    // The button's click: the ticked themes to the callback after closing, or the box of the empty choice.
    void _open();

    // What tests read.
    QCheckBox* check(const std::string& theme) const;
    // The badge text of a theme's row ("recommandé", "déjà fait"), or "" without badge.
    QString badge(const std::string& theme) const;
    QPushButton* open_button() const { return _button; }

private:
    void _build(const std::set<std::string>& recommended, const std::set<std::string>& covered);

    const std::string _key;
    const int _num;
    const Scale _s;
    const OnOpen _on_open;
    const std::shared_ptr<PanelMessages> _messages;
    const PanelPalette _pal;
    std::map<std::string, QCheckBox*> _checks{};
    std::map<std::string, QLabel*> _badges{};
    QPushButton* _button = nullptr;
};

} // namespace velmora::entretien
