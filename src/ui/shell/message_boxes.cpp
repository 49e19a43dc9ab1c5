#include "ui/shell/message_boxes.h"

#include <utility>

#include <QAbstractButton>

namespace velmora::ui {

namespace {

// The French words of the standard buttons the program's boxes use.
constexpr std::pair<QMessageBox::StandardButton, const char*> FRENCH_BUTTONS[] = {
    {QMessageBox::Yes, "Oui"},
    {QMessageBox::No, "Non"},
    {QMessageBox::Ok, "OK"},
};

QMessageBox::StandardButton run_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                          const QString& text, QMessageBox::StandardButtons buttons)
{
    const auto box = make_plain_box(parent, icon, title, text, buttons);
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

} // namespace

std::unique_ptr<QMessageBox> make_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    for (const auto& [which, words] : FRENCH_BUTTONS) {
        if (QAbstractButton* button = box->button(which)) {
            button->setText(QString::fromUtf8(words));
        }
    }
    return box;
}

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
