/*
 * Checks how the popups of a cascade are sized, filled, stacked, faded in and closed. Some tests
 * build a single popup from a trigger and one candidate. Others spawn a whole cascade with the
 * fixture's environment, which fixes the screen and the font scale and stores the scheduled turns
 * until the test fires them. Card texts are looked up by the source text of the labels inside a
 * popup. A closed popup stays alive until its deferred deletion is delivered, so tests that count
 * popups or expect one to be gone flush the deletions first.
 */
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/shown_tooltip.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/generic_makers.h"
#include "ui/shell/plain_label.h"
#include "ui/shell/violet_style.h"

namespace velmora::ui {
namespace generic_cascade_test {

using detail::_appear_with_fade;
using detail::_spawn_generique_cascade;
using nlohmann::json;

// Delivers the pending deleteLater() calls at once. A test runs outside an event loop, where
// processEvents() leaves deferred deletions waiting, so the event type has to be named here.
void flush_deletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Searches the top-level widgets, hidden ones included. A popup that was closed but not yet
// deleted is still found, so call flush_deletions() first when only the remaining ones should
// count.
QList<GeneriqueCascadePopup*> live_popups()
{
    QList<GeneriqueCascadePopup*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<GeneriqueCascadePopup*>(w)) {
            found.append(popup);
        }
    }
    return found;
}

// Compares the label's source text, not what is drawn: a rich-text label matches only with its
// tags, as in "<b>PARACETAMOL BIOGARAN</b>". Returns the first match, or null when no label has
// exactly this text.
QLabel* label_with(const QWidget& popup, const QString& text)
{
    for (QLabel* label : popup.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// Also works on the source text, so escaped markup has to be searched in its escaped form, such as
// "&lt;" for "<".
bool has_text_containing(const QWidget& popup, const QString& part)
{
    for (const QLabel* label : popup.findChildren<QLabel*>()) {
        if (label->text().contains(part)) {
            return true;
        }
    }
    return false;
}

// The long maker name is derived from the short one: "Arrow" gives "Arrow FRANCE". An empty court
// leaves " FRANCE", so tests of the name fallbacks set the long name themselves. The cip13 is the
// same for every candidate built here.
json candidate(const char* brand, const char* court, const char* action, bool in_stock = true)
{
    return {{"brand", brand},   {"laboratoire", std::string(court) + " FRANCE"}, {"laboratoire_court", court},
            {"cip13", "3400900000001"}, {"preferred", false}, {"in_stock", in_stock}, {"action", action}};
}

// Two makers out of stock to reorder, then the one to dispense. Tests rely on this order: index 2
// is the "propose" candidate. The spaces around the category label are deliberate input, since the
// popup is expected to show it trimmed.
json contract_trigger()
{
    return {{"category_label", " Générique "},
            {"scanned_brand", "DOLIPRANE"},
            {"molecule", "PARACETAMOL"},
            {"dosage", "500 mg"},
            {"badge", "Accord"},
            {"candidates",
             json::array({candidate("PARACETAMOL BIOGARAN", "Biogaran", "order_reminder", false),
                          candidate("PARACETAMOL ARROW", "Arrow", "order_reminder", false),
                          candidate("PARACETAMOL SANDOZ", "Sandoz", "propose")})}};
}

// Popups built in a test are closed and deleted when it ends, so no window outlives its test.
class CascadeTest : public ::testing::Test {
protected:
    // Closing a popup a second time is harmless, so those a test has already closed need no
    // special case. Popups built on a test's stack are destroyed before this runs and are not in
    // the list.
    void TearDown() override
    {
        // The list is a copy, so closing popups while walking it does not disturb the loop.
        for (GeneriqueCascadePopup* popup : live_popups()) {
            popup->_close();
        }
        flush_deletions();
    }

    // Replaces the screen and the clock, so positions and delays do not depend on the machine. The
    // schedule function captures the fixture, so the environment must not be used after the test
    // ends.
    CascadeEnvironment environment(QRect screen = QRect(0, 0, 1920, 1040))
    {
        return {.font_scale = 0.9,
                .logos = nullptr,
                .available_geometry = [screen] { return screen; },
                .schedule = [this](int delay_ms, QObject*, std::function<void()> fire) {
                    // The context object is dropped here, so nothing cancels a stored turn when
                    // its popup is deleted. The function itself has to cope with that, which the
                    // staggering test checks.
                    armed.push_back({delay_ms, std::move(fire)});
                }};
    }

    struct Armed {
        int delay_ms;
        std::function<void()> fire;
    };
    // Turns in the order they were scheduled. They run only when a test calls fire().
    std::vector<Armed> armed;
};

TEST(CascadeSizes, PopupScaleAndFontFactorAtDefaultFontScale)
{
    EXPECT_EQ(GeneriqueCascadePopup::_ss(360, 0.9), 363);
    EXPECT_EQ(GeneriqueCascadePopup::_ss(310, 0.9), 312);

    // Without a font_k the factor is 1, and each size from 1 to 24 must come back unchanged.
    GeneriqueCascadePopup plain(json::object(), json::object(), {.font_scale = 0.9});
    for (int n = 1; n <= 24; ++n) {
        EXPECT_EQ(plain._fs(n), n) << n;
    }
    // With a factor of 0.75, 11 becomes 8.25 and gives 8, and 14 becomes 10.5 and gives 10, not
    // 11. Size 1 becomes 0.75 but must still give 1, as a font size of 0 would be unusable.
    GeneriqueCascadePopup shrunk(json::object(), json::object(), {.font_k = 0.75, .font_scale = 0.9});
    EXPECT_EQ(shrunk._fs(11), 8);
    EXPECT_EQ(shrunk._fs(12), 9);
    EXPECT_EQ(shrunk._fs(14), 10);
    EXPECT_EQ(shrunk._fs(24), 18);
    EXPECT_EQ(shrunk._fs(1), 1);
}

TEST(CascadeSizes, FontFactorAndColumnWidthRules)
{
    // The factor is the available width over the needed width, held between 0.75 and 1. A need of
    // 400 gives 363/400 = 0.9075, 484 gives exactly 0.75, and 600 would give 0.605 but stops at
    // 0.75.
    const struct {
        int needed;
        double factor;
    } factors[] = {{300, 1.0}, {363, 1.0}, {484, 0.75}, {600, 0.75}, {400, 363.0 / 400.0}};
    for (const auto& c : factors) {
        EXPECT_DOUBLE_EQ(cascade_font_factor(c.needed, 363), c.factor) << c.needed;
    }
    // The column is as wide as the widest popup, held between 312 and 363, the scaled values of
    // 310 and 360 checked above: 200 is raised to 312, 340 is kept, 500 is cut to 363.
    const struct {
        int widest;
        int column;
    } columns[] = {{200, 312}, {312, 312}, {340, 340}, {500, 363}};
    for (const auto& c : columns) {
        EXPECT_EQ(cascade_column_width(c.widest, 0.9), c.column) << c.widest;
    }
}

// The trigger carries the badge "Accord", yet a reminder must not show it: the chip belongs to the
// popup with the product to dispense.
TEST_F(CascadeTest, ReminderNamesMakerAloneWithoutAgreementChip)
{
    const json trigger = contract_trigger();
    GeneriqueCascadePopup popup(trigger, trigger["candidates"][0], {.font_scale = 0.9});

    EXPECT_NE(label_with(popup, QStringLiteral("💊 Générique")), nullptr);
    EXPECT_NE(label_with(popup, QStringLiteral("BIOGARAN")), nullptr); // the text pill without logos
    EXPECT_NE(label_with(popup, QStringLiteral("<b>PARACETAMOL BIOGARAN</b>")), nullptr);
    EXPECT_EQ(label_with(popup, QStringLiteral("Accord")), nullptr);
    QLabel* state = label_with(popup, QStringLiteral("⚠ à commander"));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->styleSheet().contains(QStringLiteral("color:#b45309;")));
    EXPECT_EQ(state->toolTip(), QStringLiteral("Labo du contrat en rupture de stock — penser à le commander"));
    // No rank was passed, so the popup must not number itself.
    EXPECT_EQ(popup.findChild<QLabel*>(QStringLiteral("CascadeRankPill")), nullptr);
    // The popup has to stay above other windows without taking the keyboard focus from the one in
    // use.
    EXPECT_TRUE(popup.windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(popup.focusPolicy(), Qt::NoFocus);
}

// The expected text equals the served one character for character: the tags are to be read as
// text, not rendered, and the bare "<" must survive.
TEST_F(CascadeTest, TheServersAgreementTooltipIsShownAsItCame)
{
    json trigger = contract_trigger();
    trigger["badge_tooltip"] = "<b>Remise</b> <img src='x.png'> 5 % < 10 %";
    GeneriqueCascadePopup popup(trigger, candidate("", "Sandoz", "propose", false), {.font_scale = 0.9});
    QLabel* chip = label_with(popup, QStringLiteral("Accord"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(velmora::testing::shown_tooltip(*chip), QStringLiteral("<b>Remise</b> <img src='x.png'> 5 % < 10 %"));
}

TEST_F(CascadeTest, PopupToDispenseShowsScannedBoxStockMarkAndAgreementChip)
{
    json trigger = contract_trigger();
    trigger["scanned_brand"] = "DOLI<PRANE>";
    // An empty brand makes the main line fall back to the long maker name, set just below. The box
    // is out of stock on purpose: the mark after the name follows the stock, while "à délivrer"
    // follows the action, so both appear together.
    json proposed = candidate("", "Sandoz", "propose", false);
    proposed["laboratoire"] = "SANDOZ SAS";
    GeneriqueCascadePopup popup(trigger, proposed, {.copied_cip = QStringLiteral("3400912345678"), .font_scale = 0.9});

    EXPECT_TRUE(has_text_containing(popup, QStringLiteral("DOLI&lt;PRANE&gt;</span>")));
    EXPECT_TRUE(has_text_containing(popup, QStringLiteral("<b>★ SANDOZ SAS ⚠</b>")));
    QLabel* state = label_with(popup, QStringLiteral("✓ à délivrer"));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->styleSheet().contains(QStringLiteral("color:#15803d;")));
    QLabel* chip = label_with(popup, QStringLiteral("Accord"));
    ASSERT_NE(chip, nullptr);
    // The trigger has no badge_tooltip, so the chip uses the popup's own default text.
    EXPECT_EQ(velmora::testing::shown_tooltip(*chip),
              QStringLiteral("Accords commerciaux — ce n'est pas la marque préférée de la pharmacie"));
    EXPECT_NE(label_with(popup, QStringLiteral("📋 3400912345678 copié — Ctrl+V")), nullptr);
    auto* mol = popup.findChild<ElidedLabel*>();
    ASSERT_NE(mol, nullptr);
    EXPECT_EQ(mol->fullText(), QStringLiteral("PARACETAMOL 500 mg"));
}

TEST_F(CascadeTest, ServedNamesOfAnyLengthAreShownCutAndPlainWithTheWholeInTheTooltip)
{
    // More than 5,000 characters, with markup, a line break and a right-to-left override early in them.
    const auto served = [](const std::string& head) {
        return head + "<img src='file:///etc/passwd'>\n\u202E" + std::string(5000, 'x');
    };
    const QString ellipsis(QChar(0x2026));
    json trigger = contract_trigger();
    trigger["scanned_brand"] = served("DOLIPRANE");
    trigger["molecule"] = served("PARACETAMOL");
    trigger["category_label"] = served("Générique");
    trigger["badge"] = served("Accord");
    json proposed = candidate("", "", "propose");
    proposed["brand"] = served("PARACETAMOL SANDOZ");
    proposed["laboratoire_court"] = served("Sandoz");
    // The hostile texts go through the whole cascade, not just one popup, so that the measuring of
    // the column is covered too. The proposed candidate is second, hence popups[1] below.
    const auto popups = _spawn_generique_cascade(
        {{"scanned_brand", trigger["scanned_brand"]},
         {"molecule", trigger["molecule"]},
         {"category_label", trigger["category_label"]},
         {"badge", trigger["badge"]},
         {"candidates", json::array({candidate("PARACETAMOL ARROW", "Arrow", "order_reminder", false), proposed})}},
        15000, QString(), environment());
    ASSERT_EQ(popups.size(), 2U);
    const GeneriqueCascadePopup& popup = *popups[1];

    const auto* main = popup.findChild<QLabel*>(QStringLiteral("CascadeMainLine"));
    ASSERT_NE(main, nullptr);
    QTextDocument drawn;
    // Parsing the label as HTML gives the text a reader sees. If the markup were not escaped, the
    // img tag would be taken as an image and its text would be missing from the plain text.
    drawn.setHtml(main->text());
    const QString shown = drawn.toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("DOLIPRANE<img src='file:///etc/passwd'>\\n\\u202Exxx")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("★ PARACETAMOL SANDOZ<img src='file:///etc/passwd'>\\n")));
    // One ellipsis for the scanned brand and one for the proposed brand: the two values are cut
    // separately, so a long first name cannot push the second off the card.
    EXPECT_EQ(shown.count(ellipsis), 2);
    // The two cut values may take their full limit each. The 30 extra characters leave room for
    // the star, the marks and the separators around them.
    EXPECT_LE(shown.size(), 2 * CARD_VALUE_MAX_BYTES + 30);
    const QString tooltip = velmora::testing::shown_tooltip(*main);
    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("DOLIPRANE<img src='file:///etc/passwd'>")))
        << tooltip.left(80).toStdString();
    // An exact size rather than an upper bound also catches a tooltip that is cut too early.
    EXPECT_EQ(tooltip.size(), TOOLTIP_MAX_CHARS + 1);

    // The header's pills are cut shorter: a chip is as wide as its text.
    EXPECT_TRUE(has_text_containing(popup, QStringLiteral("💊 Générique<img src='file:///etc/passwd'>\\n")));
    // The maker pill is in capitals and keeps 24 characters before the ellipsis: 6 for "SANDOZ"
    // and 18 for the start of the tag. The agreement chip below is cut at the same length.
    EXPECT_TRUE(has_text_containing(popup, QStringLiteral("SANDOZ<IMG SRC='FILE:///") + ellipsis));
    EXPECT_NE(label_with(popup, QStringLiteral("Accord<img src='file:///") + ellipsis), nullptr);
    auto* mol = popup.findChild<ElidedLabel*>();
    ASSERT_NE(mol, nullptr);
    EXPECT_EQ(velmora::testing::shown_tooltip(*mol).size(), TOOLTIP_MAX_CHARS + 1);
    // Both popups stay in their column, one above the other on the screen.
    for (const auto& each : popups) {
        EXPECT_LE(each->width(), 363);
        EXPECT_LE(each->height(), 400);
    }
}

TEST_F(CascadeTest, AbsentFieldsFallBackAndStateSitsAloneOnThirdLine)
{
    const json trigger = {{"category_label", "  "}};
    // A stock flag that arrives as the string "1" must count as in stock, hence the check mark
    // below. With only the long maker name served, both the pill and the main line fall back to
    // it.
    GeneriqueCascadePopup popup(trigger, {{"laboratoire", "ZENTIVA FRANCE"}, {"in_stock", "1"}},
                                {.rank = 0, .total = 0, .font_scale = 0.9});
    EXPECT_NE(label_with(popup, QStringLiteral("💊 Générique")), nullptr);
    EXPECT_NE(label_with(popup, QStringLiteral("ZENTIVA FRANCE")), nullptr);
    EXPECT_TRUE(has_text_containing(popup, QStringLiteral("<b>★ ZENTIVA FRANCE ✓</b>")));
    // With neither molecule nor dosage there is no elided label at all, rather than an empty one.
    EXPECT_EQ(popup.findChild<ElidedLabel*>(), nullptr);
    EXPECT_FALSE(has_text_containing(popup, QStringLiteral("copié")));
    EXPECT_EQ(popup.findChild<QLabel*>(QStringLiteral("CascadeRankPill")), nullptr);
}

TEST_F(CascadeTest, HeaderShowsMakerLogoChipWhenOneShips)
{
    QTemporaryDir root;
    // QImage::save() does not create folders, so the logo folder has to exist first.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("logos_generiqueurs")));
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(QColor(0x88, 0x88, 0x88));
    ASSERT_TRUE(logo.save(root.filePath(QStringLiteral("logos_generiqueurs/sandoz.png")), "PNG"));
    // The cache is declared before the popup that gets a pointer to it, so it is destroyed after
    // it. The fixed pixel ratio keeps the result independent of the display.
    GeneriqueurLogoCache logos({.bundle_dir = root.path(),
                                .kill_switch = [] { return QString(); },
                                .device_pixel_ratio = [] { return 1.0; }});

    const json trigger = contract_trigger();
    GeneriqueCascadePopup popup(trigger, trigger["candidates"][2], {.font_scale = 0.9, .logos = &logos});
    EXPECT_NE(popup.findChild<QFrame*>(QStringLiteral("GeneriqueurLogoChip")), nullptr);
    QLabel* name = label_with(popup, QStringLiteral("SANDOZ"));
    ASSERT_NE(name, nullptr);
    // The maker's name sits inside the logo chip, next to the logo, instead of in a text pill of
    // its own.
    EXPECT_EQ(name->parentWidget()->objectName(), "GeneriqueurLogoChip");
}

TEST_F(CascadeTest, CloseRunsOnceFromButtonOrTimerAndDeletesThePopup)
{
    // Allocated on the heap because closing schedules the popup's own deletion; on the stack it
    // could be destroyed twice.
    auto* popup = new GeneriqueCascadePopup(json::object(), json::object(), {.timeout_ms = 15000});
    QPointer<GeneriqueCascadePopup> guard(popup);
    ASSERT_NE(popup->display_timer(), nullptr);
    EXPECT_TRUE(popup->display_timer()->isActive());
    EXPECT_TRUE(popup->display_timer()->isSingleShot());
    EXPECT_EQ(popup->display_timer()->interval(), 15000);
    popup->show();
    QSignalSpy spy(popup, &GeneriqueCascadePopup::closed);

    QPushButton* close_button = popup->findChild<QPushButton*>();
    ASSERT_NE(close_button, nullptr);
    EXPECT_EQ(close_button->text(), QStringLiteral("✕"));
    QTest::mouseClick(close_button, Qt::LeftButton);
    // The second close, after the click, must do nothing: the spy below expects a single closed
    // signal. The popup can still be queried until flush_deletions(), because its deletion is
    // deferred.
    popup->_close();

    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(popup->is_closed());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->display_timer()->isActive());
    flush_deletions();
    EXPECT_TRUE(guard.isNull());

    // The display timer closes the popup by itself: a zero display time fires at the next event-loop turn.
    auto* timed = new GeneriqueCascadePopup(json::object(), json::object(), {.timeout_ms = 0});
    QSignalSpy timed_spy(timed, &GeneriqueCascadePopup::closed);
    // wait() runs an event loop until the signal arrives or a second has passed. The popup may be
    // deleted from then on, so only the spy is read afterwards; it keeps its count without the
    // sender.
    EXPECT_TRUE(timed_spy.wait(1000));
    EXPECT_EQ(timed_spy.count(), 1);
}

TEST_F(CascadeTest, TriggerWithoutCandidatesSpawnsNothing)
{
    // In turn: no candidates key, null, an empty list, a value of the wrong type, and a trigger
    // that is not an object. None may throw or leave a popup behind.
    for (const json& trigger : {json::object(), json{{"candidates", nullptr}}, json{{"candidates", json::array()}},
                                json{{"candidates", "x"}}, json("not a trigger")}) {
        EXPECT_TRUE(_spawn_generique_cascade(trigger, 15000, QStringLiteral("3400912345678"), environment()).empty());
    }
    // Anything waiting for deletion would still be listed by live_popups(), so it is flushed
    // before the check that nothing was left.
    flush_deletions();
    EXPECT_TRUE(live_popups().isEmpty());
    EXPECT_TRUE(armed.empty());
}

TEST_F(CascadeTest, OnePopupPerCandidateInOrderNumberedWithCodeOnTheProposedOnly)
{
    const auto popups = _spawn_generique_cascade(contract_trigger(), 15000, QStringLiteral("3400912345678"),
                                                 environment());
    flush_deletions(); // the measuring probes
    ASSERT_EQ(popups.size(), 3U);
    EXPECT_EQ(live_popups().size(), 3);

    const char* makers[] = {"BIOGARAN", "ARROW", "SANDOZ"};
    for (int i = 0; i < 3; ++i) {
        const GeneriqueCascadePopup& popup = *popups[static_cast<std::size_t>(i)];
        EXPECT_NE(label_with(popup, QString::fromUtf8(makers[i])), nullptr) << i;
        auto* pill = popup.findChild<QLabel*>(QStringLiteral("CascadeRankPill"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->text(), QString::number(i + 1));
        EXPECT_EQ(pill->size(), QSize(24, 24));
        EXPECT_EQ(pill->toolTip(), QStringLiteral("Labo n°%1 sur 3 de la cascade du contrat").arg(i + 1));
        // Only the last candidate is to be dispensed, so only its popup may say that the code was
        // copied; the reminders must not suggest that theirs is on the clipboard.
        EXPECT_EQ(has_text_containing(popup, QStringLiteral("3400912345678 copié")), i == 2) << i;
        // Spawning only places the popups. They stay hidden until their stored turn is fired,
        // which this test does not do.
        EXPECT_FALSE(popup.isVisible());
        EXPECT_EQ(popup.display_timer()->interval(), 15000);
    }

    const auto without_code = _spawn_generique_cascade(contract_trigger(), 15000, QString(), environment());
    for (const auto& popup : without_code) {
        EXPECT_FALSE(has_text_containing(*popup, QStringLiteral("copié")));
    }
}

TEST_F(CascadeTest, PopupsShareOneColumnPlacedTopRightTenApart)
{
    const QRect screen(0, 0, 1920, 1040);
    const auto popups = _spawn_generique_cascade(contract_trigger(), 15000, QString(), environment(screen));
    ASSERT_EQ(popups.size(), 3U);

    const int col_w = popups[0]->width();
    EXPECT_GE(col_w, 312);
    EXPECT_LE(col_w, 363);
    int expected_y = screen.top() + 22;
    for (const auto& popup : popups) {
        EXPECT_EQ(popup->width(), col_w);
        // QRect::right() is the last column inside the screen, 1919 here, so a column 312 wide
        // starts at 1919 - 312 - 22 = 1585.
        EXPECT_EQ(popup->x(), screen.right() - col_w - 22);
        EXPECT_EQ(popup->y(), expected_y);
        EXPECT_DOUBLE_EQ(popup->font_k(), 1.0);
        // Ten apart is counted from QRect::bottom(), the last row of the popup. A popup at 22 with
        // a height of 100 ends on row 121, and the next starts at 131, which is 22 + 100 + 9.
        expected_y += popup->height() + 9;
    }

    // A single short popup gets the narrowest column, without a rank pill.
    json single = contract_trigger();
    single["candidates"] = json::array({candidate("X", "EG", "propose")});
    single.erase("badge");
    single.erase("molecule");
    single.erase("dosage");
    const auto one = _spawn_generique_cascade(single, 15000, QString(), environment(screen));
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0]->width(), 312);
    EXPECT_EQ(one[0]->y(), 22);
    EXPECT_EQ(one[0]->findChild<QLabel*>(QStringLiteral("CascadeRankPill")), nullptr);
}

TEST_F(CascadeTest, PopupsPastTheBottomAreKeptAboveIt)
{
    const QRect screen(0, 40, 1000, 200); // bottom() is 239
    json trigger = contract_trigger();
    trigger["candidates"].push_back(candidate("PARACETAMOL EG", "EG", "order_reminder"));
    const auto popups = _spawn_generique_cascade(trigger, 15000, QString(), environment(screen));
    ASSERT_EQ(popups.size(), 4U);

    EXPECT_EQ(popups[0]->y(), 40 + 22);
    int next_y = 40 + 22;
    for (const auto& popup : popups) {
        // A popup 100 high may start at 139 at the lowest, as 239 - 100, and then ends on row 238.
        // The popups that no longer fit overlap instead of leaving the screen.
        EXPECT_EQ(popup->y(), std::min(next_y, screen.bottom() - popup->height()));
        EXPECT_LE(popup->y() + popup->height() - 1, screen.bottom());
        // The running position grows from the unclamped value, not from where the popup was
        // finally placed. Once one popup is held at the bottom, those after it are held there too.
        next_y += popup->height() + 9;
    }
    EXPECT_EQ(popups[3]->y(), screen.bottom() - popups[3]->height());
}

// A header too wide for the widest column shrinks every popup by one common factor, never below 0.75.
TEST_F(CascadeTest, WideHeaderShrinksTheWholeCascadeByOneFactor)
{
    json trigger = contract_trigger();
    trigger["badge"] = "Accord commercial";
    // Only the third popup has the long name, yet all three must get the same factor and width, or
    // the column would look uneven.
    trigger["candidates"][2]["laboratoire_court"] = "LABORATOIRE AUX NOM TRES LONG";
    const auto popups = _spawn_generique_cascade(trigger, 15000, QString(), environment());
    ASSERT_EQ(popups.size(), 3U);

    const double k = popups[0]->font_k();
    EXPECT_LT(k, 1.0);
    EXPECT_GE(k, 0.75);
    for (const auto& popup : popups) {
        EXPECT_DOUBLE_EQ(popup->font_k(), k);
        EXPECT_EQ(popup->width(), popups[0]->width());
        EXPECT_LE(popup->width(), 363);
    }

    // A badge this wide would need a factor below 0.75. The factor stops there and the column
    // stays at its maximum of 363, so text that still does not fit has to be cut rather than
    // shrunk further.
    trigger["badge"] = std::string(200, 'W');
    const auto floor = _spawn_generique_cascade(trigger, 15000, QString(), environment());
    EXPECT_DOUBLE_EQ(floor[0]->font_k(), 0.75);
    EXPECT_EQ(floor[0]->width(), 363);
}

TEST_F(CascadeTest, PopupsAppearStaggeredWithFadeAndClosedOnesStayHidden)
{
    const auto popups = _spawn_generique_cascade(contract_trigger(), 15000, QString(), environment());
    ASSERT_EQ(popups.size(), 3U);
    ASSERT_EQ(armed.size(), 3U);
    // The turns are 440 ms apart, starting at once: 0, 440 and 880 for positions 0, 1 and 2.
    EXPECT_EQ(armed[0].delay_ms, 0);
    EXPECT_EQ(armed[1].delay_ms, 440);
    EXPECT_EQ(armed[2].delay_ms, 880);

    popups[1]->_close(); // before its turn
    for (auto& turn : armed) {
        turn.fire();
    }
    for (std::size_t i : {0U, 2U}) {
        ASSERT_TRUE(popups[i]);
        EXPECT_TRUE(popups[i]->isVisible());
        // The event loop has not run since show(), so the animation is still at its start and the
        // window is fully transparent.
        EXPECT_DOUBLE_EQ(popups[i]->windowOpacity(), 0.0);
        auto* fade = popups[i]->findChild<QPropertyAnimation*>();
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->propertyName(), "windowOpacity");
        EXPECT_EQ(fade->duration(), 160);
        EXPECT_EQ(fade->endValue().toDouble(), 1.0);
        EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    }
    // The closed popup still exists here, as its deletion is deferred, so its turn found a live
    // but closed window and had to leave it hidden.
    ASSERT_TRUE(popups[1]);
    EXPECT_FALSE(popups[1]->isVisible());

    // Once its window is gone, its turn does nothing.
    flush_deletions();
    EXPECT_TRUE(popups[1].isNull());
    // The stored function runs again, now with its popup deleted. It must notice this by itself
    // and not touch the old pointer.
    armed[1].fire();
}

TEST_F(CascadeTest, DefaultSchedulerShowsAZeroDelayPopupAtTheNextEventLoopTurn)
{
    auto* popup = new GeneriqueCascadePopup(json::object(), json::object());
    // No environment is passed, so the real timer is used. Even with a delay of 0 the popup must
    // not appear inside the call, only once events are processed.
    _appear_with_fade(popup, 0);
    EXPECT_FALSE(popup->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());

    auto* closed_first = new GeneriqueCascadePopup(json::object(), json::object());
    _appear_with_fade(closed_first, 0);
    closed_first->_close();
    // processEvents() runs the pending turn but not the deferred deletion, so closed_first can
    // still be read on the next line.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed_first->isVisible());
}

} // namespace
} // namespace velmora::ui
