#include "entretien/ui/chooser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "entretien/panel_palettes.h"
#include "support/log_capture.h"

namespace velmora::entretien {
namespace chooser_test {

ChooserOption entry(const QString& label, std::string section, std::function<void()> cb = [] {})
{
    return {.label = label, .palette = AMBER, .cb = std::move(cb), .section = std::move(section)};
}

void flush_deletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QLabel* label_of(QWidget* button)
{
    return button->findChild<QLabel*>();
}

// The entry buttons still alive in the chooser (the header's close button left out).
std::vector<QPushButton*> entry_buttons(const EntretienChooser& chooser)
{
    std::vector<QPushButton*> out;
    for (QPushButton* b : chooser.findChildren<QPushButton*>()) {
        if (b->text() != QStringLiteral("✕")) {
            out.push_back(b);
        }
    }
    return out;
}

TEST(EntretienChooser, FixedPartIsTheTealHeaderWithItsTitleAndACloseButton)
{
    EntretienChooser chooser;
    EXPECT_EQ(chooser.width(), 430);
    EXPECT_TRUE(chooser.windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    EXPECT_EQ(chooser.buttons_layout()->count(), 0);
    const QList<QLabel*> labels = chooser.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Choisir un entretien"));
    const auto frames = chooser.findChildren<QFrame*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames[0]->styleSheet(), QStringLiteral("QFrame{background:white;border-radius:14px;}"));
    EXPECT_TRUE(labels[0]->parentWidget()->styleSheet().contains(
        QStringLiteral("stop:0 #0d9488,stop:1 #14b8a6")));

    chooser.show();
    QPushButton* close = chooser.findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("✕"));
    close->click();
    EXPECT_FALSE(chooser.isVisible());
}

TEST(EntretienChooser, EntriesWithoutSectionStandInOneColumnOfFullButtonsThatOnlyRunTheirCallback)
{
    EntretienChooser chooser;
    std::vector<int> ran;
    chooser.set_options({entry("Étape 1", "", [&] { ran.push_back(1); }),
                         entry("Étape 2", "", [&] { ran.push_back(2); })});
    ASSERT_EQ(chooser.buttons_layout()->count(), 2);
    auto* first = qobject_cast<QPushButton*>(chooser.buttons_layout()->itemAt(0)->widget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QString());
    EXPECT_EQ(label_of(first)->text(), QStringLiteral("Étape 1"));
    EXPECT_GE(first->height(), 54);
    EXPECT_EQ(first->minimumHeight(), 54);
    EXPECT_TRUE(label_of(first)->styleSheet().contains(QStringLiteral("font-size:15px")));
    EXPECT_EQ(first->styleSheet(),
              QStringLiteral("QPushButton{background:#d97706;color:white;border:none;border-radius:10px;}"
                             "QPushButton:hover{background:#f59e0b;}"));

    chooser.show();
    // A click on the label's text reaches the button underneath.
    QTest::mouseClick(label_of(first), Qt::LeftButton);
    qobject_cast<QPushButton*>(chooser.buttons_layout()->itemAt(1)->widget())->click();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(chooser.isVisible()); // closing is the callback's business
}

TEST(EntretienChooser, OneSectionedEntryLaysEverythingOutInTwoColumnSectionsWithAutresLast)
{
    EntretienChooser chooser;
    chooser.set_options({
        entry("🌡️  TROD angine (McIsaac)", "depistage"),
        entry("sans rubrique", ""),
        entry("Bilan", "bilan"),
        entry("Cystite", "depistage"),
        entry("Kit", "depistage"),
    });
    QVBoxLayout* btns = chooser.buttons_layout();
    ASSERT_EQ(btns->count(), 6); // three sections: a title and a grid each
    const auto title = [&](int i) { return qobject_cast<QLabel*>(btns->itemAt(i)->widget())->text(); };
    EXPECT_EQ(title(0), QStringLiteral("BILAN DE PRÉVENTION"));
    EXPECT_EQ(title(2), QStringLiteral("VACCINATION, TROD & DÉPISTAGE"));
    EXPECT_EQ(title(4), QStringLiteral("AUTRES"));

    auto* single = qobject_cast<QGridLayout*>(btns->itemAt(1)->layout());
    ASSERT_NE(single, nullptr);
    int row = 0, col = 0, rows = 0, cols = 0;
    single->getItemPosition(0, &row, &col, &rows, &cols);
    EXPECT_EQ(cols, 2); // one entry spans both columns

    auto* three = qobject_cast<QGridLayout*>(btns->itemAt(3)->layout());
    ASSERT_EQ(three->count(), 3);
    const int expected[3][3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        three->getItemPosition(i, &row, &col, &rows, &cols);
        EXPECT_EQ(row, expected[i][0]);
        EXPECT_EQ(col, expected[i][1]);
        EXPECT_EQ(cols, expected[i][2]);
    }
    auto* compact = three->itemAt(0)->widget();
    EXPECT_EQ(compact->minimumHeight(), 44);
    EXPECT_EQ(label_of(compact)->text(), QStringLiteral("🌡️  TROD angine (McIsaac)"));
    EXPECT_TRUE(label_of(compact)->styleSheet().contains(QStringLiteral("font-size:13px")));
}

TEST(EntretienChooser, RefillingKeepsOnlyTheNewButtonsAndAnEmptyListLeavesTheHeader)
{
    EntretienChooser chooser;
    chooser.set_options({entry("A", "entretiens"), entry("B", "mad"), entry("C", "")});
    const int full_height = chooser.height();
    chooser.set_options({entry("D", "")});
    flush_deletions();
    const std::vector<QPushButton*> buttons = entry_buttons(chooser);
    ASSERT_EQ(buttons.size(), 1U);
    EXPECT_EQ(label_of(buttons[0])->text(), QStringLiteral("D"));
    EXPECT_LT(chooser.height(), full_height);

    chooser.set_options({});
    flush_deletions();
    EXPECT_TRUE(entry_buttons(chooser).empty());
    EXPECT_EQ(chooser.buttons_layout()->count(), 0);
    EXPECT_EQ(chooser.height(), 50 + 2 * 14);
}

TEST(EntretienChooser, LongLabelWrapsAndTheButtonGrows)
{
    EntretienChooser chooser;
    const QString long_label = QStringLiteral("🏠  MAD · Maison & autonomie, ") + QString(QStringLiteral("lit médicalisé, ")).repeated(8);
    chooser.set_options({entry(QStringLiteral("Court"), ""), entry(long_label, "")});
    chooser.show();
    const auto buttons = entry_buttons(chooser);
    ASSERT_EQ(buttons.size(), 2U);
    QPushButton* short_one = label_of(buttons[0])->text() == QStringLiteral("Court") ? buttons[0] : buttons[1];
    QPushButton* long_one = short_one == buttons[0] ? buttons[1] : buttons[0];
    EXPECT_EQ(short_one->height(), 54);
    EXPECT_GT(long_one->height(), 54);
    EXPECT_LE(long_one->width(), 430);
}

TEST(EntretienChooser, AFailingCallbackIsLoggedAndTheMenuStays)
{
    testing::LogCapture capture("velmora.entretien");
    EntretienChooser chooser;
    chooser.set_options({entry("Cassé", "depistage", [] { throw std::runtime_error("panneau en échec"); })});
    chooser.show();
    entry_buttons(chooser).at(0)->click();
    const auto warnings = capture.messages_starting(spdlog::level::warn, "[ENTRETIEN] ");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("panneau en échec"), std::string::npos);
    EXPECT_TRUE(chooser.isVisible());
}

TEST(EntretienChooser, OpensJustLeftOfTheTabCentredOnItInsideThePrimaryArea)
{
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(a.height(), 400);
    QWidget tab;
    tab.setFixedSize(24, 150);
    tab.move(a.right() - 23, a.top() + 200);
    tab.show();

    EntretienChooser chooser;
    chooser.set_options({entry("A", ""), entry("B", "")});
    chooser.show_next_to(&tab);
    EXPECT_TRUE(chooser.isVisible());
    const int h = chooser.height();
    EXPECT_EQ(chooser.pos(), QPoint(a.right() - 430 - 24 - 6, a.top() + 200 + 75 - h / 2));

    // Any top-level window, with the host's scale for the gap; near the bottom it ends one row above the last.
    QWidget panel;
    panel.setFixedSize(300, 400);
    tab.move(tab.x(), a.bottom() - 150);
    detail::_place_next_to(&panel, &tab, [](double v) { return static_cast<int>(v * 2); });
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.pos(), QPoint(a.right() - 300 - 24 - 12, a.bottom() - 400));
}

} // namespace chooser_test
} // namespace velmora::entretien
