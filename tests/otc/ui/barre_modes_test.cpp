#include "otc/ui/barre_modes.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

namespace velmora::otc {
namespace barre_modes_test {

TEST(BarreModes, StartsOnTheChatAndEmitsOnlyWhenAClickChangesTab)
{
    BarreModes barre;
    QSignalSpy modes(&barre, &BarreModes::modeChanged);
    ASSERT_EQ(barre.boutons().size(), 2U);
    QPushButton* chat = barre.boutons()[0];
    QPushButton* otc = barre.boutons()[1];
    EXPECT_EQ(chat->text(), QStringLiteral("Conseillère para"));
    EXPECT_EQ(otc->text(), QStringLiteral("Consultation OTC"));
    EXPECT_EQ(barre.mode(), 0);
    EXPECT_TRUE(chat->isChecked());
    EXPECT_EQ(chat->focusPolicy(), Qt::NoFocus);

    otc->click();
    otc->click(); // already active: stays checked, emits nothing
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes[0][0].toInt(), 1);
    EXPECT_TRUE(otc->isChecked());
    EXPECT_FALSE(chat->isChecked());

    barre.set_mode(0);
    EXPECT_EQ(barre.mode(), 0);
    EXPECT_TRUE(chat->isChecked());
    barre.set_mode(0, true);
    EXPECT_EQ(modes.size(), 1);
    barre.set_mode(1, true);
    EXPECT_EQ(modes.size(), 2);
    chat->click();
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[2][0].toInt(), 0);
}

TEST(BarreModes, StylesFromThePaletteAndTheScale)
{
    const QString attendu = QStringLiteral(
        "QPushButton{background:#eef2f4;color:#1f2933;border:none;border-radius:13px;padding:6px 10px;"
        "font-size:12px;font-weight:600;}QPushButton:checked{background:#3aa99a;color:white;}");
    EXPECT_EQ(BarreModes().boutons()[0]->styleSheet(), attendu);

    const BarreModes barre({{"accent", QStringLiteral("#000001")}}, [](int n) { return n + 1; });
    EXPECT_EQ(barre.boutons()[1]->styleSheet(),
              QStringLiteral("QPushButton{background:#eef2f4;color:#1f2933;border:none;border-radius:14px;"
                             "padding:7px 11px;font-size:13px;font-weight:600;}QPushButton:checked{"
                             "background:#000001;color:white;}"));
}

} // namespace barre_modes_test
} // namespace velmora::otc
