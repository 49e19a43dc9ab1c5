/*
 * Measures glyph buttons as the style really lays them out, without showing a window. A table
 * pairs each window's name with a function that builds it; the test goes through that table at the
 * minimum, default and maximum font scales, picks out the glyph buttons and compares ink with
 * contents. The style sheet belongs to the whole application, so it is set before each round of
 * building and put back at the end.
 */
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "counter/process/display_scale.h"
#include "entretien/ui/chooser.h"
#include "trevalix/ui/qr_notice.h"
#include "ui/cards/advice_card.h"
#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/qr_popup.h"
#include "ui/cards/substitution_card.h"
#include "ui/hub/app_stylesheet.h"

// The small glyph buttons of every card and popup (their close crosses) under the program's style sheet, whose
// push-button rule pads for a word: each glyph's ink must fit inside its button's contents rectangle, or the
// pharmacist sees a speck where the close control should be.
namespace glyph_buttons_test {

using nlohmann::json;
namespace ui = velmora::ui;

// A push button that shows one glyph: one or two characters on a button of fixed size.
bool is_glyph_button(const QPushButton& button)
{
    // A blank text has no ink to measure, and a button free to grow is left out. The count is in
    // UTF-16 units, so one character beyond the basic plane already takes both places.
    return button.text().size() <= 2 && !button.text().trimmed().isEmpty() &&
           button.minimumSize() == button.maximumSize();
}

QRect contents_of(const QPushButton& button)
{
    // initFrom copies the button's rectangle, state and font metrics but not its text, which is
    // therefore set by hand. Passing the button as well lets the style find the sheet rules that
    // apply to it, padding included.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

// Builders receive the font scale in both forms, as a number and as a DisplayScale; each entry
// uses the one its window's constructor takes.
struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>(double font_scale, const velmora::counter::DisplayScale& scale)> build;
};

json cascade_trigger()
{
    const json candidate = {{"brand", "OMEPRAZOLE LABO A"}, {"laboratoire_court", "Labo A"},
                            {"cip13", "3400900000001"},     {"in_stock", true},
                            {"action", "propose"}};
    return {{"category_label", "Générique sous contrat"}, {"molecule", "OMEPRAZOLE"},
            {"candidates", json::array({candidate})}};
}

const std::vector<Window>& windows()
{
    // The list is made once, but it holds functions and not widgets: every window is built anew
    // under the sheet of the current round.
    static const std::vector<Window> all{
        {"generic cascade popup",
         [](double font_scale, const auto&) {
             // Kept in a named local because the popup takes both the whole trigger and a
             // reference into its candidates, which must stay alive through the constructor.
             const json trigger = cascade_trigger();
             return std::make_unique<ui::GeneriqueCascadePopup>(
                 trigger, trigger["candidates"][0], ui::GeneriqueCascadePopupOptions{.font_k = 0.75, .font_scale = font_scale});
         }},
        {"coupon QR popup",
         [](double font_scale, const auto&) {
             return std::make_unique<ui::QrCodePopup>(QStringLiteral("https://a.fr/c"), QString(), font_scale);
         }},
        {"substitution card",
         [](double font_scale, const auto&) {
             return std::make_unique<ui::SubstitutionNotificationWidget>(
                 json{{"category", "generique"}, {"molecule", "PARACETAMOL"}},
                 ui::SubstitutionCardOptions{.font_scale = font_scale});
         }},
        {"advice card",
         [](double font_scale, const auto&) {
             return std::make_unique<ui::NotificationWidget>(ui::NotificationWidgetOptions{
                 .conseil_gratuit = "Boire beaucoup d'eau", .font_scale = font_scale});
         }},
        {"eligibility bubble",
         [](double, const velmora::counter::DisplayScale& scale) {
             return std::make_unique<ui::EligibilityNotificationWidget>(
                 scale, velmora::counter::EligibilityItems{{{"category", "VACCIN_GRIPPE"}, {"label", "Grippe"}}});
         }},
        {"check-up follow-up card",
         [](double, const velmora::counter::DisplayScale& scale) {
             return std::make_unique<ui::BilanFollowupWidget>(scale);
         }},
        {"interview chooser",
         [](double font_scale, const auto&) {
             // The factor is captured by value, so the function still works if it is called after
             // this builder has returned.
             return std::make_unique<velmora::entretien::EntretienChooser>(
                 [font_scale](double px) { return velmora::counter::scaled_size(px, font_scale); });
         }},
        {"prescription QR notice",
         [](double font_scale, const auto&) {
             return std::make_unique<velmora::trevalix::ui::QrNoticeWidget>(
                 velmora::trevalix::QrNotice{.titre = "Ordonnance", .texte = "Lue"},
                 [font_scale](double px) { return velmora::counter::scaled_size(px, font_scale); });
         }},
    };
    return all;
}

TEST(GlyphButtons, EveryCardAndPopupShowsItsGlyphsWholeUnderTheProgramsStyleSheet)
{
    const QString previous = qApp->styleSheet();
    for (const double font_scale :
         {velmora::counter::FONT_SCALE_MIN, velmora::counter::FONT_SCALE_DEFAULT, velmora::counter::FONT_SCALE_MAX}) {
        qApp->setStyleSheet(ui::qt_stylesheet(font_scale));
        // Declared outside the window loop so that it outlives each widget built from it.
        velmora::counter::DisplayScale scale;
        scale.set_font_scale(font_scale);
        for (const Window& window : windows()) {
            SCOPED_TRACE(testing::Message() << window.name << " at scale " << font_scale);
            const std::unique_ptr<QWidget> widget = window.build(font_scale, scale);
            // A widget that is never shown has not yet been given its style; without this, fonts
            // and sizes would be read before the sheet's rules apply.
            widget->ensurePolished();
            int glyph_buttons = 0;
            for (QPushButton* button : widget->findChildren<QPushButton*>()) {
                // Comes before the glyph test because a sheet can set minimum and maximum sizes,
                // which that test compares.
                button->ensurePolished();
                if (!is_glyph_button(*button)) {
                    continue;
                }
                ++glyph_buttons;
                // The ink box is tighter than the line height or the advance width. For instance,
                // a 24 px wide button with 10 px of padding on each side keeps 4 px of contents,
                // and a cross with 9 px of ink fails.
                const QRect ink = QFontMetrics(button->font()).tightBoundingRect(button->text());
                const QRect contents = contents_of(*button);
                EXPECT_GE(contents.width(), ink.width()) << button->text().toStdString();
                EXPECT_GE(contents.height(), ink.height()) << button->text().toStdString();
            }
            // Without this, a window where no button matched would pass with nothing measured.
            EXPECT_GE(glyph_buttons, 1);
        }
    }
    // Reached even after a failed expectation, since EXPECT checks do not leave the test; later
    // tests in the same process get their sheet back.
    qApp->setStyleSheet(previous);
}

} // namespace glyph_buttons_test
