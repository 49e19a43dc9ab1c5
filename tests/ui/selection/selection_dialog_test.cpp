#include "ui/selection/selection_dialog.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/shell/draggable_header.h"
#include "ui/selection/selection_cards.h"
#include "ui/selection/selection_fixture.h"

namespace velmora::ui {
namespace selection_dialog_test {

using nlohmann::json;
using testing::SelectionRecorder;
using testing::card_title;

std::vector<QString> section_titles(const SelectionDialog& dialog)
{
    std::vector<QString> titles;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->objectName() == QStringLiteral("SectionTitle")) {
            titles.push_back(label->text());
        }
    }
    return titles;
}

// ---- what each card says -------------------------------------------------------------------------------------

TEST(SelectionCards, EligibilityCardsByCase)
{
    struct Case {
        json item;
        bool moovcare;
        bool defaults;
        CardText expected;
    };
    const std::string bilan_line
        = "Coch\u00e9 d'office pour un patient \u00e9ligible. D\u00e9cochez pour ne pas imprimer le QR code.";
    const std::string moov_line = "Coch\u00e9 d'office pour un patient \u00e9ligible. D\u00e9cochez pour ne pas "
                                  "imprimer le QR code MoovCare.";
    const std::vector<Case> cases = {
        {{{"category", "bilan_prevention"}, {"label", ""}}, false, false,
         {"QR code \u2014 Bilan de pr\u00e9vention", bilan_line, true}},
        {{{"category", "bilan_prevention"}, {"label", "Bilan 45-50 ans"}, {"rationale", "Jamais fait"}}, false, false,
         {"QR code \u2014 Bilan 45-50 ans", bilan_line + "\nJamais fait", true}},
        {{{"category", "MOOVCARE_QR"}, {"label", "QR MoovCare"}}, true, false, {"QR code MoovCare", moov_line, true}},
        {{{"category", "ACCOMP_ANTICANCER"}, {"label", "X"}}, true, false, {"QR code MoovCare \u2014 X", moov_line, true}},
        {{{"category", "ACCOMP_ANTICANCER"}}, true, false,
         {"QR code MoovCare \u2014 Entretien anticanc\u00e9reux", moov_line, true}},
        {{{"category", "VACCINE_FLU"}, {"label", "Grippe"}, {"member_label", "M"}, {"age", 67}}, false, true,
         {"Grippe", "Vaccin \u2022 M \u2014 67 ans", true}},
        {{{"category", "VACCINE_FLU"}, {"label", "Grippe"}, {"member_label", "M"}}, false, false,
         {"Grippe", "Vaccin \u2022 M", false}},
        {{{"category", "VACCINE_FLU"}, {"label", "Grippe"}, {"age", 67}}, false, true, {"Grippe", "Vaccin", true}},
        {{{"category", "VACCINE_FLU"}, {"label", "Grippe"}, {"rationale", "Plus de 65 ans"},
          {"last_dispensation", "2024-10-02"}},
         false, true, {"Grippe", "Vaccin\nPlus de 65 ans\nDern. dispensation : 2024-10-02", true}},
        {{{"category", "ZZZ_UNKNOWN"}, {"label", "Autre"}}, false, true, {"Autre", std::nullopt, true}},
        {json::object(), false, true, {"", std::nullopt, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eligibility_card_text(c.item, c.moovcare, c.defaults), c.expected) << c.item.dump();
    }
}

TEST(SelectionCards, AdviceAndRecommendationCards)
{
    EXPECT_EQ(free_advice_card_text(testing::conseil("Boire", "Doliprane"), false),
              (CardText{"Boire", "Conseil pour Doliprane", false}));
    EXPECT_EQ(free_advice_card_text("Ancien conseil", true), (CardText{"Ancien conseil", std::nullopt, true}));

    const json bare = {{"produit_nom", ""}, {"produit_posologie", "  1/j  "}, {"contexte", nullptr}};
    EXPECT_EQ(recommendation_card_text(bare, false), (CardText{"Produit recommand\u00e9", "Posologie: 1/j", false}));
    EXPECT_EQ(recommendation_card_text(testing::produit(" Sirop ", "3400"), true),
              (CardText{"Sirop", "Rhume\nPour la nuit", true}));
    EXPECT_EQ(recommendation_card_text(json::object(), true), (CardText{"Produit recommand\u00e9", std::nullopt, true}));
}

// ---- the window's content -------------------------------------------------------------------------------------

TEST(SelectionDialog, SectionsCardsAndInitialTicks)
{
    SelectionRecorder rec;
    std::vector<json> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back(testing::conseil("Conseil " + std::to_string(i)));
    }
    SelectionDialog dialog(
        SelectionDialogOptions{
            .ordonnance_id = "ord-1",
            .conseils_gratuit = five,
            .conseils_payant = {testing::produit("Sirop", "3400000000001")},
            .eligibilities = std::vector<json>{testing::elig("bilan_prevention", ""), testing::elig("VACCINE_FLU", "Grippe")},
            .selection_defaults = {.eligibilites = false, .conseils_gratuits = true, .conseils_payants = false},
        },
        rec.services());

    EXPECT_EQ(section_titles(dialog), (std::vector<QString>{QStringLiteral("VACCINATIONS & RENOUVELLEMENTS"),
                                                             QStringLiteral("CONSEILS D'UTILISATION"),
                                                             QStringLiteral("RECOMMANDATION CLINIQUE")}));
    ASSERT_EQ(dialog.cg_cards().size(), 3u);
    EXPECT_EQ(card_title(dialog.cg_cards()[2]), QStringLiteral("Conseil 2"));
    ASSERT_EQ(dialog.cp_cards().size(), 1u);
    ASSERT_EQ(dialog.elig_cards().size(), 2u);
    EXPECT_EQ(card_title(dialog.elig_cards()[0]), QStringLiteral("QR code \u2014 Bilan de pr\u00e9vention"));

    EXPECT_TRUE(dialog.elig_cards()[0]->cb()->isChecked()); // the check-up QR ignores the defaults
    EXPECT_FALSE(dialog.elig_cards()[1]->cb()->isChecked());
    EXPECT_TRUE(dialog.cg_cards()[0]->cb()->isChecked());
    EXPECT_FALSE(dialog.cp_cards()[0]->cb()->isChecked());
    EXPECT_EQ(dialog.cp_cards()[0]->objectName(), QStringLiteral("BlueCard"));
    EXPECT_EQ(dialog.elig_cards()[0]->objectName(), QStringLiteral("Card"));
    EXPECT_TRUE(dialog.elig_cards()[0]->styleSheet().contains(QStringLiteral("#fffbeb")));

    // The rating rows are installed once, while the cards exist.
    ASSERT_EQ(rec.rating_installs.size(), 1u);
    EXPECT_EQ(rec.rating_installs[0], &dialog);
    EXPECT_EQ(dialog.snapshot().gratuit.size(), 3u);
}

TEST(SelectionDialog, EligibilitiesOnlyWindowHasOneSection)
{
    SelectionRecorder rec;
    SelectionDialog dialog(
        SelectionDialogOptions{.ordonnance_id = "ord-2",
                               .eligibilities = std::vector<json>{testing::elig("VACCINE_FLU", "Grippe")}},
        rec.services());
    EXPECT_EQ(section_titles(dialog), std::vector<QString>{QStringLiteral("VACCINATIONS & RENOUVELLEMENTS")});
    EXPECT_TRUE(dialog.cg_cards().empty());
    EXPECT_TRUE(dialog.cp_cards().empty());
    EXPECT_TRUE(dialog.elig_cards()[0]->cb()->isChecked());

    SelectionDialog empty(SelectionDialogOptions{.ordonnance_id = "ord-3"}, rec.services());
    EXPECT_TRUE(section_titles(empty).empty());
    EXPECT_TRUE(empty.elig_cards().empty());
}

TEST(SelectionDialog, WindowFlagsAndModeDependentChrome)
{
    SelectionRecorder rec;
    SelectionDialog normal(SelectionDialogOptions{.conseils_gratuit = {testing::conseil("A")}}, rec.services());
    EXPECT_TRUE(normal.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(normal.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(normal.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(normal.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(normal.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(normal.isModal());
    EXPECT_FALSE(normal.isVisible());
    ASSERT_NE(normal.close_pill(), nullptr);
    EXPECT_EQ(normal.close_pill()->text(), QStringLiteral("\u2715"));
    EXPECT_FALSE(normal.fp_label()->isVisibleTo(&normal));
    EXPECT_EQ(normal.fp_countdown_timer(), nullptr);
    ASSERT_NE(normal.auto_close_timer(), nullptr);
    EXPECT_TRUE(normal.auto_close_timer()->isActive());
    EXPECT_EQ(normal.print_button()->text(), QStringLiteral("Imprimer"));
    EXPECT_EQ(normal.printer_gear()->toolTip(), QStringLiteral("Changer l'imprimante"));
    EXPECT_EQ(normal.width(), 504); // 560 at the start-up scale 0.9

    rec.printer.ticket_printing_enabled = false;
    SelectionDialog forced(SelectionDialogOptions{.force_print = true, .force_print_delay = 2}, rec.services());
    EXPECT_EQ(forced.close_pill(), nullptr);
    EXPECT_TRUE(forced.fp_label()->isVisibleTo(&forced));
    EXPECT_EQ(forced.fp_delay(), 5);
    EXPECT_EQ(forced.fp_label()->text(), QStringLiteral("Impression automatique dans 5 s\u2026"));
    EXPECT_EQ(forced.auto_close_timer(), nullptr);
    ASSERT_NE(forced.fp_auto_timer(), nullptr);
    EXPECT_TRUE(forced.fp_auto_timer()->isSingleShot());
    EXPECT_EQ(forced.fp_auto_timer()->interval(), 5000);
    EXPECT_EQ(forced.fp_countdown_timer()->interval(), 1000);
    EXPECT_FALSE(forced.fp_countdown_timer()->isSingleShot());
    EXPECT_EQ(forced.print_button()->text(), QStringLiteral("Valider"));
}

TEST(SelectionDialog, HeaderDragMovesTheWindow)
{
    SelectionRecorder rec;
    SelectionDialog dialog(SelectionDialogOptions{.conseils_gratuit = {testing::conseil("A")}}, rec.services());
    dialog.move(100, 100);
    auto* header = dialog.findChild<DraggableHeader*>();
    ASSERT_NE(header, nullptr);
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(5, 5), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(header, &event);
    };
    send(QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {530, 480}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog.pos(), QPoint(130, 80));
    send(QEvent::MouseButtonRelease, {530, 480}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, {600, 600}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog.pos(), QPoint(130, 80));
    // The right button drags nothing.
    send(QEvent::MouseButtonPress, {500, 500}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, {550, 550}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(dialog.pos(), QPoint(130, 80));
}

// ---- sizing and placement -------------------------------------------------------------------------------------

TEST(SelectionDialog, CentredWithoutRememberedPositionAndClampedWithOne)
{
    SelectionRecorder rec;
    const SelectionDialogOptions options{.conseils_gratuit = {testing::conseil("A")}};
    SelectionDialog centred(options, rec.services());
    const QRect area(0, 0, 1920, 1040);
    EXPECT_EQ(centred.pos(), centred_position(area, centred.size()));
    EXPECT_LE(centred.height(), 894);
    EXPECT_EQ(centred.minimumHeight(), centred.maximumHeight());

    rec.remembered = settings::WindowPosition{.x = 1900, .y = 1000};
    SelectionDialog clamped(options, rec.services());
    EXPECT_EQ(clamped.pos(), clamp_to_screens({1900, 1000}, clamped.size(), rec.screens));
    EXPECT_LT(clamped.x(), 1900);

    // A remembered value that cannot be read: centred as if nothing were remembered.
    SelectionServices failing = rec.services();
    failing.position.load = []() -> std::optional<settings::WindowPosition> {
        throw std::invalid_argument("ticket_window_x");
    };
    SelectionDialog fallback(options, failing);
    EXPECT_EQ(fallback.pos(), centred_position(area, fallback.size()));
}

TEST(SelectionDialog, LongListIsCappedAndScrolls)
{
    SelectionRecorder rec;
    rec.screens = {{QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), true}};
    std::vector<json> many;
    for (int i = 0; i < 30; ++i) {
        many.push_back(testing::elig("VACCINE_FLU", "Vaccination " + std::to_string(i)));
    }
    SelectionDialog dialog(SelectionDialogOptions{.eligibilities = many}, rec.services());
    EXPECT_EQ(dialog.height(), 516);
    EXPECT_EQ(dialog.elig_cards().size(), 30u);

    SelectionDialog short_list(SelectionDialogOptions{.eligibilities = std::vector<json>{many[0]}}, rec.services());
    EXPECT_LT(short_list.height(), 516);
}

} // namespace
} // namespace velmora::ui
