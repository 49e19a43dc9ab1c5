#include "ui/shell/enter_key.h"

#include <QPushButton>
#include <QWidget>

namespace velmora::ui {

void declare_enter_default(QWidget& root, QPushButton* default_button)
{
    auto buttons = root.findChildren<QPushButton*>();
    if (auto* own = qobject_cast<QPushButton*>(&root)) {
        buttons.append(own);
    }
    for (QPushButton* button : buttons) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    if (default_button != nullptr) {
        default_button->setDefault(true);
    }
}

} // namespace velmora::ui
