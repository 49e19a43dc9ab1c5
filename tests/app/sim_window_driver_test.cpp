// The simulated counter's hands in the program: the lines of its clicks file pressed, typed and chosen as the
// pharmacist would (an icon button by its tooltip), a modal box answered while it runs its own loop (its standard
// buttons by their names, whatever their language), and the pictures named by their step.
#include "app/sim_window_driver.h"

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"

namespace sim_window_driver_test {

using velmora::app::SimWindowDriver;

void append(const std::filesystem::path& folder, const std::string& line)
{
    std::ofstream(folder / velmora::app::SIM_CLICKS_FILE, std::ios::app) << line << '\n';
}

TEST(SimWindowDriver, PicturesCarryTheirStepAndButtonsReadAsThePharmacistReadsThem)
{
    EXPECT_EQ(velmora::app::sim_picture_name(7, "velmora::ui::SelectionDialog"), "007-SelectionDialog.png");
    EXPECT_EQ(velmora::app::sim_picture_name(12, "QMessageBox", "flu-voucher/é"), "012-flu-voucher-QMessageBox.png");
    EXPECT_EQ(velmora::app::sim_readable_text(QStringLiteral("&Oui")), QStringLiteral("Oui"));
    EXPECT_EQ(velmora::app::sim_readable_text(QStringLiteral("R && D")), QStringLiteral("R & D"));
}

TEST(SimWindowDriver, APressThatOpensAModalBoxLetsTheNextLineAnswerIt)
{
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    const SimWindowDriver driver(folder, velmora::core::logger("sim_window_driver_test"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Two questions with the same answers: the one beside the label asked is pressed.
    QString answered;
    for (const QString& question : {QStringLiteral("Fièvre ?"), QStringLiteral("Toux ?")}) {
        auto* row = new QWidget(&window);
        auto* row_layout = new QVBoxLayout(row);
        row_layout->addWidget(new QLabel(question, row));
        auto* yes = new QPushButton(QStringLiteral("Oui"), row);
        QObject::connect(yes, &QPushButton::clicked, [&answered, question] { answered = question; });
        row_layout->addWidget(yes);
        layout->addWidget(row);
    }
    // A button with an icon only, known by its accessible name, that asks for a confirmation.
    auto* generate = new QPushButton(&window);
    generate->setAccessibleName(QStringLiteral("Générer la fiche"));
    int box_answer = -1;
    // The box shows its standard buttons in French; the line names them as Qt does.
    QObject::connect(generate, &QPushButton::clicked, [&window, &box_answer] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Fiche"), QStringLiteral("Générer ?"),
                        QMessageBox::Yes | QMessageBox::No, &window);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
        box_answer = box.exec();
    });
    layout->addWidget(generate);
    // A button that shows only an icon, known by its tooltip.
    auto* gear = new QToolButton(&window);
    gear->setToolTip(QStringLiteral("Réglages"));
    int gear_pressed = 0;
    QObject::connect(gear, &QToolButton::clicked, [&gear_pressed] { ++gear_pressed; });
    layout->addWidget(gear);
    auto* notes = new QPlainTextEdit(&window);
    notes->setObjectName(QStringLiteral("notes"));
    layout->addWidget(notes);
    auto* band = new QComboBox(&window);
    band->setObjectName(QStringLiteral("age_band"));
    band->addItems({QStringLiteral("< 15 ans"), QStringLiteral("15-44 ans"), QStringLiteral("≥ 45 ans")});
    layout->addWidget(band);
    auto* list = new QListWidget(&window);
    list->addItems({QStringLiteral("AVK"), QStringLiteral("AOD")});
    QString clicked_item;
    QObject::connect(list, &QListWidget::itemClicked, [&clicked_item](QListWidgetItem* item) {
        clicked_item = item->text();
    });
    layout->addWidget(list);
    auto* search = new QLineEdit(&window);
    search->setPlaceholderText(QStringLiteral("Rechercher…"));
    bool entered = false;
    QObject::connect(search, &QLineEdit::returnPressed, [&entered] { entered = true; });
    layout->addWidget(search);
    // Filled without Enter: a dialog's default button is not pressed by the typing.
    auto* code = new QLineEdit(&window);
    code->setPlaceholderText(QStringLiteral("Code"));
    bool code_entered = false;
    QObject::connect(code, &QLineEdit::returnPressed, [&code_entered] { code_entered = true; });
    layout->addWidget(code);
    window.show();

    append(folder, "\tclick\tOui\tToux");
    append(folder, "\ttype\tnotes\tdeux lignes de notes");
    append(folder, "\tchoose\tage_band\t15-44 ans");
    append(folder, "\tchoose\t\tAOD");
    append(folder, "\ttype\tRechercher…\tAMOX");
    append(folder, "\tfill\tCode\t990002");
    append(folder, "Réglages");
    append(folder, "Générer la fiche");
    // The box's own answer, read while it runs its loop.
    append(folder, "Yes");
    ASSERT_TRUE(QTest::qWaitFor([&box_answer] { return box_answer != -1; }, 20000));

    EXPECT_EQ(box_answer, QMessageBox::Yes);
    EXPECT_EQ(gear_pressed, 1);
    EXPECT_EQ(answered, QStringLiteral("Toux ?"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("deux lignes de notes"));
    EXPECT_EQ(band->currentText(), QStringLiteral("15-44 ans"));
    EXPECT_EQ(clicked_item, QStringLiteral("AOD"));
    EXPECT_EQ(search->text(), QStringLiteral("AMOX"));
    EXPECT_TRUE(entered);
    EXPECT_EQ(code->text(), QStringLiteral("990002"));
    EXPECT_FALSE(code_entered);
}

TEST(SimWindowDriver, AHeaderButtonsDropDownOpensAndOneOfItsEntriesIsChosen)
{
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    const SimWindowDriver driver(folder, velmora::core::logger("sim_window_driver_test"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bell = new QToolButton(&window);
    bell->setToolTip(QStringLiteral("Revoir une notification"));
    bell->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(bell);
    QString chosen;
    for (const QString& entry : {QStringLiteral("En haut"), QStringLiteral("En bas")}) {
        QObject::connect(menu->addAction(entry), &QAction::triggered, [&chosen, entry] { chosen = entry; });
    }
    bell->setMenu(menu);
    layout->addWidget(bell);
    window.show();

    append(folder, "Revoir une notification");
    append(folder, "En bas");
    ASSERT_TRUE(QTest::qWaitFor([&chosen] { return !chosen.isEmpty(); }, 20000));
    EXPECT_EQ(chosen, QStringLiteral("En bas"));
    EXPECT_FALSE(menu->isVisible());
}

// The pictures in the folder whose name holds `part`.
std::vector<std::string> pictures_with(const std::filesystem::path& folder, const std::string& part)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".png") && name.find(part) != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// A driver whose log lines are kept in `lines`, to wait for what it says.
std::unique_ptr<SimWindowDriver> driver_logging_to(const std::filesystem::path& folder, std::ostringstream& lines)
{
    auto log = std::make_shared<spdlog::logger>("sim_window_driver_test_lines",
                                                std::make_shared<spdlog::sinks::ostream_sink_st>(lines));
    return std::make_unique<SimWindowDriver>(folder, std::move(log));
}

bool logged(const std::ostringstream& lines, const std::string& text)
{
    return QTest::qWaitFor([&] { return lines.str().find(text) != std::string::npos; }, 10000);
}

TEST(SimWindowDriver, AWindowIsPicturedAgainAfterAnActionChangedItAndOnlyThen)
{
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    std::ostringstream lines;
    const auto driver = driver_logging_to(folder, lines);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* answer = new QLineEdit(&window);
    answer->setPlaceholderText(QStringLiteral("Réponse"));
    layout->addWidget(answer);
    append(folder, "\tstep\topens");
    ASSERT_TRUE(logged(lines, "[SIM] Step opens"));
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-opens-QWidget").empty(); }, 10000));

    // Typing changes the window: pictured under the step of the typing, with the text typed.
    append(folder, "\tstep\ttyped\t\ttype\tRéponse\tOUI");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-typed-QWidget").empty(); }, 10000));
    // Asked at the end of a step that changed nothing, no picture; the next change is pictured again.
    append(folder, "\tpicture\tquiet");
    append(folder, "\tstep\ttyped-again\t\ttype\tRéponse\tNON");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-typed-again-QWidget").empty(); }, 10000));
    EXPECT_TRUE(pictures_with(folder, "-quiet-").empty());
    EXPECT_EQ(pictures_with(folder, "-typed-QWidget").size(), 1U);
    // A window changed outside any action is pictured when the step's end asks for it.
    answer->setText(QStringLiteral("PEUT-ÊTRE"));
    append(folder, "\tpicture\tserver-answered");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-server-answered-QWidget").empty(); }, 10000));
}

TEST(SimWindowDriver, WhatShowsBeforeTheNextStepsActionIsDoneCarriesTheStepBefore)
{
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    std::ostringstream lines;
    const auto driver = driver_logging_to(folder, lines);

    QLabel question(QStringLiteral("Une question"));
    append(folder, "\tstep\tasked");
    ASSERT_TRUE(logged(lines, "[SIM] Step asked"));
    question.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-asked-QLabel").empty(); }, 10000));

    // The next step's action is asked before the window it answers has come: its button is not there yet.
    question.setText(QStringLiteral("La question, reformulée"));
    append(folder, "\tpicture\tasked-end");
    append(folder, "\tstep\tanswered\tValider");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-asked-end-QLabel").empty(); }, 10000));
    // The window the step before brought comes late: it is still that step's.
    QDialog late;
    auto* layout = new QVBoxLayout(&late);
    auto* validate = new QPushButton(QStringLiteral("Valider"), &late);
    layout->addWidget(validate);
    QLabel confirmation(QStringLiteral("Validé"));
    QObject::connect(validate, &QPushButton::clicked, &confirmation, &QWidget::show);
    late.show();
    ASSERT_TRUE(logged(lines, "[SIM] Step answered"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures_with(folder, "-answered-QLabel").empty(); }, 10000));
    EXPECT_EQ(pictures_with(folder, "-asked-QDialog").size(), 1U);
    EXPECT_TRUE(pictures_with(folder, "-answered-QDialog").empty());
}

} // namespace sim_window_driver_test
