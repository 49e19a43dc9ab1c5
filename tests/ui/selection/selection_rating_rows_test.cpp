/*
 * Builds selection dialogs whose advice cards carry rating rows, then checks what a rating does to
 * the card, to the server call and to the dialog's timers. with_rating_rows puts an installer
 * around a Posted recorder into the services a dialog receives, so a press on a row ends as a
 * recorded body and not as a network request. row_of reaches the row through its card. Each test
 * declares the recorders before the dialog, so they are destroyed after it.
 */
#include "ui/selection/selection_rating_rows.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "otc/ui/conseil_rating_row.h"
#include "ui/selection/selection_fixture.h"

namespace velmora::ui {
namespace selection_rating_rows_test {

using nlohmann::json;
using nlohmann::ordered_json;

// Both members are shared pointers, so copies of a Posted and the functions made from it write to
// one list under one mutex, even when the post runs on another thread than the test.
struct Posted {
    std::shared_ptr<std::vector<ordered_json>> bodies = std::make_shared<std::vector<ordered_json>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    otc::RatingPost post() const
    {
        // The pointers are captured by value and not through this, so the list and the mutex stay
        // alive as long as the function does. It answers 200 with a success body every time.
        return [bodies = bodies, mutex = mutex](const std::string&, const ordered_json& body, core::HttpTimeouts) {
            const std::scoped_lock guard(*mutex);
            bodies->push_back(body);
            core::HttpResponse r;
            r.status = 200;
            r.body = R"({"status": "success"})";
            return r;
        };
    }
    std::size_t count() const
    {
        const std::scoped_lock guard(*mutex);
        return bodies->size();
    }
};

SelectionServices with_rating_rows(testing::SelectionRecorder& rec, const Posted& posted)
{
    SelectionServices services = rec.services();
    services.install_rating_rows = rating_rows_installer("https://api.example.org/", posted.post(), "PH-3");
    return services;
}

// Gives null both when the card has no row and when its widget is of another type, so callers
// compare with null before they use it where the row is in doubt.
otc::ConseilRatingRow* row_of(const FeedbackItemCard* card)
{
    return qobject_cast<otc::ConseilRatingRow*>(card->rating_row());
}

TEST(SelectionRatingRows, EveryAdviceCardGetsARowAndNoEligibilityDoes)
{
    testing::SelectionRecorder rec;
    const Posted posted;
    // Four free items go in but three cards are expected below: the dialog leaves out the fourth.
    // Both paid items fit.
    SelectionDialog dialog(
        SelectionDialogOptions{.ordonnance_id = 4711,
                               .conseils_gratuit = {testing::conseil("A"), testing::conseil("B"),
                                                    testing::conseil("C"), testing::conseil("D")},
                               .conseils_payant = {testing::produit("P", "1"), testing::produit("Q", "2")},
                               .eligibilities = std::vector<json>{{{"category", "VACCIN_GRIPPE"}, {"label", "Grippe"}}}},
        with_rating_rows(rec, posted));
    ASSERT_EQ(dialog.cg_cards().size(), 3U);
    ASSERT_EQ(dialog.cp_cards().size(), 2U);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(row_of(dialog.cg_cards()[i]), nullptr);
        EXPECT_EQ(row_of(dialog.cg_cards()[i])->kind(), QStringLiteral("gratuit"));
        EXPECT_EQ(row_of(dialog.cg_cards()[i])->index(), static_cast<int>(i));
    }
    // The index restarts at 0 in each list: the second paid card has 1, not 4, although three free
    // cards come before it.
    EXPECT_EQ(row_of(dialog.cp_cards()[1])->kind(), QStringLiteral("payant"));
    EXPECT_EQ(row_of(dialog.cp_cards()[1])->index(), 1);
    for (const FeedbackItemCard* card : dialog.elig_cards()) {
        EXPECT_EQ(card->rating_row(), nullptr);
    }
    // 3 free and 2 paid rows make 5, which also rules out a stray row anywhere else in the dialog.
    EXPECT_EQ(dialog.findChildren<otc::ConseilRatingRow*>().size(), 5);

    // A press on the row never flips the card's box; a rating reaches the server.
    dialog.show();
    otc::ConseilRatingRow* row = row_of(dialog.cg_cards()[0]);
    const bool ticked = dialog.cg_cards()[0]->cb()->isChecked();
    QTest::mouseClick(row->button(4), Qt::LeftButton);
    EXPECT_EQ(dialog.cg_cards()[0]->cb()->isChecked(), ticked);
    // The confirmation is awaited before the bodies are counted, since the answer may come after
    // the click has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->status()->text() == QStringLiteral("Note enregistr\u00e9e"); }, 10000));
    EXPECT_EQ(posted.count(), 1U);
}

TEST(SelectionRatingRows, ARatingPushesTheForcedPrintBackOrRestartsTheInactivityClose)
{
    testing::SelectionRecorder rec;
    const Posted posted;
    SelectionDialog forced(SelectionDialogOptions{.ordonnance_id = "88", .conseils_gratuit = {testing::conseil("A")},
                                                  .force_print = true, .force_print_delay = 30},
                           with_rating_rows(rec, posted));
    QTest::mouseClick(row_of(forced.cg_cards()[0])->button(2), Qt::LeftButton);
    // One press moves the countdown from 30 to 40 s, and the timer's interval follows at 40 * 1000
    // ms, so the display and the actual print stay together.
    EXPECT_EQ(forced.fp_remaining(), 40);
    EXPECT_EQ(forced.fp_auto_timer()->interval(), 40000);

    SelectionDialog normal(SelectionDialogOptions{.ordonnance_id = "88", .conseils_gratuit = {testing::conseil("A")}},
                           with_rating_rows(rec, posted));
    // Started at 5000 ms so that a restart shows: the interval becomes the full
    // SELECTION_AUTO_CLOSE_S only if the press restarts the timer.
    normal.auto_close_timer()->start(5000);
    QTest::mouseClick(row_of(normal.cg_cards()[0])->button(2), Qt::LeftButton);
    EXPECT_EQ(normal.auto_close_timer()->interval(), SELECTION_AUTO_CLOSE_S * 1000);
    // Both dialogs post to the same recorder, so 2 means one rating from each.
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted.count() == 2; }, 10000));
}

TEST(SelectionRatingRows, UnusableBasketShowsDisabledRows)
{
    testing::SelectionRecorder rec;
    const Posted posted;
    // A null identifier leaves nothing to attach a rating to: the row is still installed, but its
    // button is disabled and its status says so.
    SelectionDialog dialog(SelectionDialogOptions{.ordonnance_id = nullptr, .conseils_gratuit = {testing::conseil("A")}},
                           with_rating_rows(rec, posted));
    const otc::ConseilRatingRow* row = row_of(dialog.cg_cards()[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->button(1)->isEnabled());
    EXPECT_EQ(row->status()->text(), QStringLiteral("Avis indisponible"));
}

} // namespace selection_rating_rows_test
} // namespace velmora::ui
