#include "entretien/ui/toggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>

#include "support/log_capture.h"

namespace velmora::entretien {
namespace toggle_test {

// The host's scale at its default font scale of 0.9.
int host_scale(double v)
{
    return static_cast<int>(std::lround(v * 0.9));
}

const QString GREY = QStringLiteral("QPushButton{border:none;border-radius:7px;font-weight:800;"
                                    "background:#e2e8f0;color:#334155;}");
const QString OUI_RED = QStringLiteral("QPushButton{border:none;border-radius:7px;font-weight:800;"
                                       "background:#dc2626;color:white;}");
const QString NON_TEAL = QStringLiteral("QPushButton{border:none;border-radius:7px;font-weight:800;"
                                        "background:#0d9488;color:white;}");

TEST(Toggle, StartsUnansweredWithTwoGreyButtonsOfTheScaledSize)
{
    Toggle toggle(&host_scale);
    EXPECT_FALSE(toggle.value.has_value());
    EXPECT_EQ(toggle.btn_oui->text(), QStringLiteral("OUI"));
    EXPECT_EQ(toggle.btn_non->text(), QStringLiteral("NON"));
    EXPECT_FALSE(toggle.btn_oui->isChecked());
    EXPECT_FALSE(toggle.btn_non->isChecked());
    EXPECT_EQ(toggle.btn_oui->styleSheet(), GREY);
    EXPECT_EQ(toggle.btn_non->styleSheet(), GREY);
    EXPECT_EQ(toggle.btn_oui->size(), QSize(67, 31));
    auto* row = qobject_cast<QHBoxLayout*>(toggle.layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spacing(), 7);
    EXPECT_EQ(row->contentsMargins(), QMargins());
    EXPECT_EQ(row->itemAt(0)->widget(), toggle.btn_oui);
}

TEST(Toggle, ClicksSetTheAnswerRepaintAndEmitEachTimeEvenWhenRepeated)
{
    Toggle toggle(&host_scale);
    QSignalSpy changed(&toggle, &Toggle::changed);

    toggle.btn_oui->click();
    EXPECT_EQ(toggle.value, true);
    EXPECT_EQ(toggle.btn_oui->styleSheet(), OUI_RED);
    EXPECT_EQ(toggle.btn_non->styleSheet(), GREY);
    EXPECT_EQ(changed.size(), 1);

    toggle.btn_oui->click(); // the selected button again: the answer stays
    EXPECT_EQ(toggle.value, true);
    EXPECT_TRUE(toggle.btn_oui->isChecked());
    EXPECT_EQ(changed.size(), 2);

    toggle.btn_non->click();
    EXPECT_EQ(toggle.value, false);
    EXPECT_FALSE(toggle.btn_oui->isChecked());
    EXPECT_TRUE(toggle.btn_non->isChecked());
    EXPECT_EQ(toggle.btn_oui->styleSheet(), GREY);
    EXPECT_EQ(toggle.btn_non->styleSheet(), NON_TEAL);
    EXPECT_EQ(changed.size(), 3);

    toggle._set(std::nullopt);
    EXPECT_FALSE(toggle.value.has_value());
    EXPECT_FALSE(toggle.btn_non->isChecked());
    EXPECT_EQ(toggle.btn_non->styleSheet(), GREY);
    EXPECT_EQ(changed.size(), 4);
}

TEST(Toggle, PanelResetClearsWithoutSignalAndAFailingListenerStaysInTheClick)
{
    testing::LogCapture capture("velmora.entretien");
    Toggle toggle(&host_scale);
    QSignalSpy changed(&toggle, &Toggle::changed);
    toggle.btn_non->click();

    toggle.value.reset();
    toggle.btn_oui->setChecked(false);
    toggle.btn_non->setChecked(false);
    toggle._restyle();
    EXPECT_EQ(toggle.btn_non->styleSheet(), GREY);
    EXPECT_EQ(changed.size(), 1);

    QObject::connect(&toggle, &Toggle::changed, [] { throw std::runtime_error("score illisible"); });
    toggle.btn_oui->click();
    EXPECT_EQ(toggle.value, true);
    const auto warnings = capture.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("score illisible"), std::string::npos);
}

} // namespace toggle_test
} // namespace velmora::entretien
