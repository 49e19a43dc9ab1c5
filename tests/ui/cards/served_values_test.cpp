// The corner cards fed served values of any length: each value shown plain and cut, the whole in its tooltip, and
// the card keeping a size the screen holds.

#include <memory>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"
#include "support/served_values.h"
#include "ui/cards/advice_card.h"
#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/eligibility_bubble.h"

namespace velmora::ui {
namespace served_values_test {

using nlohmann::json;
using velmora::testing::long_served;

TEST(CornerCards, ServedValuesOfAnyLengthAreShownCutAndPlainAndTheCardKeepsItsSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const counter::DisplayScale scale;
    velmora::testing::expect_served_windows({
        {"advice card",
         [] {
             auto card = std::make_unique<NotificationWidget>(NotificationWidgetOptions {
                 .conseil_gratuit = long_served("Boire"),
                 .conseil_gratuit_context = long_served("Ctx"),
                 .recommendation = {{"name", long_served("DOLIPRANE")}, {"posologie", long_served("1 cp")}},
                 .sales_phrase = long_served("Le réflexe"),
             });
             card->show_top_left();
             return card;
         },
         // Its widest row: the picture beside a name of at most 80 average characters of its font.
         {counter::scaled_size(800, counter::FONT_SCALE_DEFAULT), screen.height()},
         5,
         4},
        {"eligibility bubble",
         [&scale] {
             const json item = {{"category", "vaccin_grippe"},
                                {"label", long_served("Vaccin")},
                                {"member_label", long_served("M")},
                                {"rationale", long_served("Plus de 65 ans")},
                                {"last_dispensation", long_served("2025")}};
             auto bubble = std::make_unique<EligibilityNotificationWidget>(scale, counter::EligibilityItems {item});
             bubble->show_bottom_right();
             return bubble;
         },
         {scale.s(BOTTOM_RIGHT_MAX_WIDTH), screen.height()},
         4,
         4},
        {"check-up follow-up",
         [&scale] {
             auto card = std::make_unique<BilanFollowupWidget>(
                 scale, BilanFollowupOptions {.last_billed_label = QString::fromStdString(long_served("12/03"))});
             card->show_bottom_right();
             return card;
         },
         {scale.s(BOTTOM_RIGHT_MAX_WIDTH), screen.height()},
         1,
         1},
    });
}

} // namespace served_values_test
} // namespace velmora::ui
