#pragma once

// Modal message boxes whose text is shown as plain text, never read as markup, with French buttons whether or not
// Qt's French translation was found ("Oui", "Non", "OK").

#include <memory>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace velmora::ui {

void plain_information(QWidget* parent, const QString& title, const QString& text);
void plain_warning(QWidget* parent, const QString& title, const QString& text);
// True when the answer is Yes.
bool plain_question(QWidget* parent, const QString& title, const QString& text);

// The box the three above run, not yet shown.
std::unique_ptr<QMessageBox> make_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons);

} // namespace velmora::ui
