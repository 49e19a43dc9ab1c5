// The program's message boxes answer in French whether or not Qt's translation is found, and Qt's own texts turn
// French once its translation is installed.

#include <filesystem>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include "ui/shell/message_boxes.h"
#include "ui/shell/qt_french.h"

namespace velmora::ui {
namespace qt_french_test {

QString button_text(const QMessageBox& box, QMessageBox::StandardButton which)
{
    const QAbstractButton* button = box.button(which);
    return button == nullptr ? QString() : button->text();
}

TEST(PlainMessageBoxes, EveryButtonReadsFrenchWithoutQtsTranslation)
{
    const auto question
        = make_plain_box(nullptr, QMessageBox::Question, QStringLiteral("Ticket test"),
                         QStringLiteral("Le ticket est-il sorti ?"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(button_text(*question, QMessageBox::Yes), QStringLiteral("Oui"));
    EXPECT_EQ(button_text(*question, QMessageBox::No), QStringLiteral("Non"));
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    const auto warning = make_plain_box(nullptr, QMessageBox::Warning, QStringLiteral("Champs requis"),
                                        QStringLiteral("<b>x</b>"), QMessageBox::Ok);
    EXPECT_EQ(button_text(*warning, QMessageBox::Ok), QStringLiteral("OK"));
    EXPECT_EQ(warning->text(), QStringLiteral("<b>x</b>"));
}

TEST(QtFrench, TheFirstFolderHoldingTheTranslationServesAndQtsButtonsTurnFrench)
{
    const QString qt_folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(qt_folder + QStringLiteral("/qtbase_fr.qm"))) {
        GTEST_SKIP() << "qtbase_fr.qm is not installed in " << qt_folder.toStdString() << " (qt6-translations-l10n)";
    }
    const QTemporaryDir beside_the_program;
    EXPECT_EQ(qt_translation_folders(beside_the_program.path()),
              (QStringList {beside_the_program.path() + QStringLiteral("/translations"), qt_folder}));
    EXPECT_EQ(install_qt_french(*QCoreApplication::instance(), {beside_the_program.path()}), nullptr);

    QTranslator* const installed
        = install_qt_french(*QCoreApplication::instance(), qt_translation_folders(beside_the_program.path()));
    ASSERT_NE(installed, nullptr);
    const QMessageBox qt_box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const QString yes = button_text(qt_box, QMessageBox::Yes);
    const QString cancel = button_text(qt_box, QMessageBox::Cancel);
    QCoreApplication::removeTranslator(installed);
    delete installed;
    EXPECT_TRUE(yes.contains(QStringLiteral("Oui"))) << yes.toStdString();
    EXPECT_TRUE(cancel.contains(QStringLiteral("Annuler"))) << cancel.toStdString();
}

} // namespace qt_french_test
} // namespace velmora::ui
