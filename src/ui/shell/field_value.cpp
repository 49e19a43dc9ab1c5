#include "ui/shell/field_value.h"

#include <QLineEdit>
#include <QString>

namespace velmora::ui {

void show_from_start(QLineEdit& field, const QString& text)
{
    field.setText(text);
    field.setCursorPosition(0);
}

} // namespace velmora::ui
