#include "ui/shell/message_boxes.h"

#include <QMessageBox>

namespace velmora::ui {

namespace {

QMessageBox::StandardButton run_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                          const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void plain_information(QWidget* parent, const QString& title, const QString& text)
{
    run_plain_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void plain_warning(QWidget* parent, const QString& title, const QString& text)
{
    run_plain_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

bool plain_question(QWidget* parent, const QString& title, const QString& text)
{
    return run_plain_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace velmora::ui
