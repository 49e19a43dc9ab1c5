#include "entretien/ui/theme_picker.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora::entretien {
namespace theme_picker_test {

class RecordedBoxes : public PanelMessages {
public:
    void information(QWidget*, const QString& title, const QString& text) override { infos << title + "|" + text; }
    void warning(QWidget*, const QString&, const QString&) override {}
    Choix fiche_enregistree(QWidget*, const QString&) override { return Choix::Fermer; }
    QStringList infos;
};

TEST(ThemePicker, PreTicksAndBadgesFromTheGapsAndTheCoveredThemes)
{
    // avk theme order: surveillance, securite, vie_quotidienne, observance. R: "recommandé", D: "déjà fait".
    struct Case {
        std::set<std::string> recommended;
        std::set<std::string> covered;
        const char* ticks;  // one letter per theme, x ticked
        const char* badges; // one letter per theme: R, D or -
    };
    const Case cases[] = {
        {{"surveillance"}, {}, "x---", "R---"},
        {{}, {}, "xxxx", "----"},
        {{"surveillance", "observance"}, {"surveillance"}, "---x", "D--R"},
        {{}, {"securite"}, "----", "-D--"},
        {{"inconnu"}, {}, "----", "----"}, // a key outside the order has no row and still counts as a gap
    };
    const std::vector<std::string> order{"surveillance", "securite", "vie_quotidienne", "observance"};
    for (const Case& c : cases) {
        const ThemePicker picker("avk", 2, c.recommended, c.covered);
        for (std::size_t i = 0; i < order.size(); ++i) {
            ASSERT_NE(picker.check(order[i]), nullptr);
            EXPECT_EQ(picker.check(order[i])->isChecked(), c.ticks[i] == 'x') << c.ticks << " " << order[i];
            const QString expected = c.badges[i] == 'R' ? QString::fromUtf8("recommandé")
                : c.badges[i] == 'D'                    ? QString::fromUtf8("déjà fait")
                                                        : QString();
            EXPECT_EQ(picker.badge(order[i]), expected) << c.badges << " " << order[i];
        }
    }
}

TEST(ThemePicker, OpensWithTheTickedThemesInCatalogueOrderAndRefusesNone)
{
    std::vector<std::vector<std::string>> opened;
    const auto boxes = std::make_shared<RecordedBoxes>();
    ThemePicker picker("avk", 2, {}, {"securite"}, {},
                       [&opened](const std::vector<std::string>& themes) { opened.push_back(themes); }, boxes);
    EXPECT_EQ(picker.width(), 360);
    picker.show();
    QTest::mouseClick(picker.open_button(), Qt::LeftButton);
    EXPECT_EQ(boxes->infos, QStringList{QString::fromUtf8("Thèmes|Sélectionnez au moins un thème.")});
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(picker.isVisible());

    picker.check("observance")->setChecked(true);
    picker.check("surveillance")->setChecked(true);
    QTest::mouseClick(picker.open_button(), Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"surveillance", "observance"}}));

    // Scaled sizes; without a callback a valid choice only closes the picker.
    ThemePicker scaled("asthme", 3, {}, {}, [](double px) { return static_cast<int>(px * 2); }, {}, boxes);
    EXPECT_EQ(scaled.width(), 720);
    scaled.show();
    QTest::mouseClick(scaled.open_button(), Qt::LeftButton);
    EXPECT_FALSE(scaled.isVisible());
}

} // namespace theme_picker_test
} // namespace velmora::entretien
