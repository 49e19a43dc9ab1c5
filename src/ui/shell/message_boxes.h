#pragma once

// Modal message boxes whose text is shown as plain text, never read as markup.

#include <QString>

class QWidget;

namespace velmora::ui {

void plain_information(QWidget* parent, const QString& title, const QString& text);
void plain_warning(QWidget* parent, const QString& title, const QString& text);
// True when the answer is Yes.
bool plain_question(QWidget* parent, const QString& title, const QString& text);

} // namespace velmora::ui
