#pragma once

// Enter typed in a field of a shown dialog: which of its push buttons it pressed, and whether the dialog closed.

#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::ui::test {

// Shows `dialog`, types Return then Enter into `field` and answers the texts of the buttons those pressed.
inline QStringList buttons_pressed_by_enter(QDialog& dialog, QWidget* field)
{
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList pressed;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QObject::connect(button, &QPushButton::pressed, &dialog, [&pressed, button] { pressed << button->text(); });
    }
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QObject::disconnect(button, &QPushButton::pressed, &dialog, nullptr);
    }
    EXPECT_TRUE(dialog.isVisible()) << "Enter closed the dialog";
    return pressed;
}

} // namespace velmora::ui::test
