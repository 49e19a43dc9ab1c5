// The ticket window's timers, its ways of closing and what each ending leaves behind.

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "ui/selection/selection_fixture.h"

namespace velmora::ui {
namespace selection_close_test {

using nlohmann::json;
using testing::fire;
using testing::SelectionRecorder;
using testing::tick;

class SelectionClose : public ::testing::Test {
protected:
    std::unique_ptr<SelectionDialog> open(SelectionDialogOptions options)
    {
        options.on_close_callback = [this] { ++callbacks; };
        auto dialog = std::make_unique<SelectionDialog>(std::move(options), rec.services());
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    static SelectionDialogOptions full(bool force_print = false, int delay = 30)
    {
        return SelectionDialogOptions{
            .ordonnance_id = "ord-7",
            .conseils_gratuit = {testing::conseil("Boire", "Doliprane"), testing::conseil("Dormir")},
            .conseils_payant = {testing::produit("Sirop", "3400000000001")},
            .force_print = force_print,
            .force_print_delay = delay,
            .eligibilities = std::vector<json>{testing::elig("bilan_prevention", "Bilan"),
                                               testing::elig("VACCINE_FLU", "Grippe")},
        };
    }

    std::vector<std::string> info(std::string_view prefix) const
    {
        return log.messages_starting(spdlog::level::info, prefix);
    }

    SelectionRecorder rec;
    int callbacks = 0;
    velmora::testing::LogCapture log{counter::APP_LOGGER_NAME};
};

// ---- forced print ---------------------------------------------------------------------------------------------

TEST_F(SelectionClose, ForcedCountdownRunsDownThenPrintsOnceAutomatically)
{
    auto dialog = open(full(true, 30));
    for (int expected = 29; expected >= 1; --expected) {
        fire(dialog->fp_countdown_timer());
        ASSERT_EQ(dialog->fp_label()->text(), QStringLiteral("Impression automatique dans %1 s\u2026").arg(expected));
    }
    fire(dialog->fp_countdown_timer());
    EXPECT_EQ(dialog->fp_label()->text(), QStringLiteral("Impression en cours\u2026"));

    fire(dialog->fp_auto_timer());
    ASSERT_EQ(rec.prints.size(), 1u);
    EXPECT_EQ(rec.prints[0].state, "printed_auto");
    EXPECT_EQ(info("[STATS] Ticket PRINTED"),
              std::vector<std::string>{"[STATS] Ticket PRINTED (auto) (printed=1 ignored=0)"});
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->fp_countdown_timer()->isActive());
    EXPECT_FALSE(dialog->fp_auto_timer()->isActive());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(rec.saved.size(), 1u);
}

TEST_F(SelectionClose, ForcedAdviceTickPostponesButEligibilityTickDoesNot)
{
    auto dialog = open(full(true, 30));
    for (int i = 0; i < 18; ++i) {
        fire(dialog->fp_countdown_timer());
    }
    ASSERT_EQ(dialog->fp_remaining(), 12);

    tick(dialog->elig_cards()[1], false);
    EXPECT_EQ(dialog->fp_remaining(), 12);
    EXPECT_EQ(dialog->fp_auto_timer()->interval(), 30000);

    tick(dialog->cg_cards()[0], true);
    EXPECT_EQ(dialog->fp_remaining(), 22);
    EXPECT_EQ(dialog->fp_label()->text(), QStringLiteral("Impression automatique dans 22 s\u2026"));
    EXPECT_EQ(dialog->fp_auto_timer()->interval(), 22000);
    EXPECT_TRUE(dialog->fp_auto_timer()->isActive());
    EXPECT_EQ(info("[UI] Interaction"),
              std::vector<std::string>{"[UI] Interaction s\u00e9lection \u2014 auto-impression repouss\u00e9e \u00e0 22 s"});

    // No cap; a rating row's change counts the same; past zero the count comes back to the countdown text.
    tick(dialog->cp_cards()[0], true);
    dialog->note_user_interaction();
    EXPECT_EQ(dialog->fp_remaining(), 42);
    for (int i = 0; i < 45; ++i) {
        fire(dialog->fp_countdown_timer());
    }
    EXPECT_EQ(dialog->fp_label()->text(), QStringLiteral("Impression en cours\u2026"));
    tick(dialog->cg_cards()[1], true);
    EXPECT_EQ(dialog->fp_remaining(), 7);
    EXPECT_EQ(dialog->fp_label()->text(), QStringLiteral("Impression automatique dans 7 s\u2026"));

    // Once the timers are stopped, a tick changes nothing.
    dialog->fp_auto_timer()->stop();
    tick(dialog->cg_cards()[1], false);
    EXPECT_EQ(dialog->fp_remaining(), 7);
}

TEST_F(SelectionClose, ForcedWindowRefusesEscapeRejectAndCloseSilently)
{
    auto dialog = open(full(true, 30));
    const auto lines_before = log.lines().size();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->reject();
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->fp_auto_timer()->isActive());
    EXPECT_TRUE(dialog->fp_countdown_timer()->isActive());
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(rec.saved.empty());
    EXPECT_EQ(log.lines().size(), lines_before);

    // The gear leaves the forced timers running and starts no auto-close timer.
    QTest::mouseClick(dialog->printer_gear(), Qt::LeftButton);
    EXPECT_EQ(rec.printer_dialogs, 1);
    EXPECT_TRUE(dialog->fp_auto_timer()->isActive());
    EXPECT_EQ(dialog->auto_close_timer(), nullptr);
}

// ---- normal mode ----------------------------------------------------------------------------------------------

TEST_F(SelectionClose, IdleWindowClosesAfterNinetySecondsWithoutPrinting)
{
    auto dialog = open(full());
    QTimer* timer = dialog->auto_close_timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 90000);

    fire(timer);
    EXPECT_EQ(info("[UI] Selection window"),
              std::vector<std::string>{"[UI] Selection window auto-closed after 90s without action (no print)"});
    EXPECT_EQ(info("[STATS]"), std::vector<std::string>{"[STATS] Ticket IGNORED (printed=0 ignored=1)"});
    EXPECT_TRUE(rec.prints.empty());
    ASSERT_EQ(rec.feedbacks.size(), 1u);
    EXPECT_FALSE(rec.feedbacks[0].printed);
    EXPECT_EQ(rec.feedbacks[0].deselected_gratuit.size(), 2u);
    EXPECT_EQ(rec.feedbacks[0].deselected_eligibilites.size(), 2u);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SelectionClose, AdviceTickRestartsTheIdleDelayEligibilityTickDoesNot)
{
    auto dialog = open(full());
    QTimer* timer = dialog->auto_close_timer();
    timer->start(10000); // as if 80 s had gone by
    tick(dialog->elig_cards()[1], false);
    EXPECT_EQ(timer->interval(), 10000);
    tick(dialog->cp_cards()[0], true);
    EXPECT_EQ(timer->interval(), 90000);
    EXPECT_GT(timer->remainingTime(), 80000);
}

TEST_F(SelectionClose, GearPausesTheIdleDelayUntilThePrinterDialogCloses)
{
    auto dialog = open(full());
    QTimer* first = dialog->auto_close_timer();
    bool active_meanwhile = true;
    rec.on_printer_dialog = [&](QWidget* parent) {
        EXPECT_EQ(parent, dialog.get());
        active_meanwhile = first->isActive();
        tick(dialog->cg_cards()[0], true); // a tick while stopped does not restart it
        active_meanwhile = active_meanwhile || first->isActive();
    };
    QTest::mouseClick(dialog->printer_gear(), Qt::LeftButton);
    EXPECT_FALSE(active_meanwhile);
    ASSERT_NE(dialog->auto_close_timer(), first);
    EXPECT_TRUE(dialog->auto_close_timer()->isActive());
    EXPECT_EQ(dialog->auto_close_timer()->interval(), 90000);
    EXPECT_FALSE(first->isActive());
}

TEST_F(SelectionClose, CloseCallbackCountPerWayOfClosing)
{
    struct Way {
        const char* name;
        std::function<void(SelectionDialog&)> close;
        int callbacks;
        QDialog::DialogCode result;
        std::size_t feedbacks;
        TicketRunCounts counts;
    };
    const std::vector<Way> ways = {
        {"print button", [](SelectionDialog& d) { QTest::mouseClick(d.print_button(), Qt::LeftButton); }, 1,
         QDialog::Accepted, 1, {1, 0}},
        {"close pill", [](SelectionDialog& d) { QTest::mouseClick(d.close_pill(), Qt::LeftButton); }, 1,
         QDialog::Rejected, 1, {0, 1}},
        {"escape", [](SelectionDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 1, QDialog::Rejected, 0, {}},
        {"system close", [](SelectionDialog& d) { d.close(); }, 2, QDialog::Rejected, 0, {}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        callbacks = 0;
        rec.saved.clear();
        rec.feedbacks.clear();
        rec.counts = {};
        auto dialog = open(full());
        way.close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), way.result);
        EXPECT_EQ(callbacks, way.callbacks);
        EXPECT_EQ(rec.saved.size(), static_cast<std::size_t>(way.callbacks));
        EXPECT_EQ(rec.feedbacks.size(), way.feedbacks);
        EXPECT_EQ(rec.counts.printed, way.counts.printed);
        EXPECT_EQ(rec.counts.ignored, way.counts.ignored);
        EXPECT_FALSE(dialog->auto_close_timer()->isActive());
        // A later close request on the ended window (the next analysis replacing it) fires nothing more.
        dialog->close();
        EXPECT_EQ(callbacks, way.callbacks);
    }
}

TEST_F(SelectionClose, FailingCallbackIsLoggedAndTheWindowStillCloses)
{
    SelectionDialogOptions options = full();
    options.on_close_callback = [] { throw std::runtime_error("boom"); };
    SelectionDialog dialog(std::move(options), rec.services());
    dialog.show();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(log.messages(spdlog::level::err),
              std::vector<std::string>{"[UI] erreur fermeture s\u00e9lection (accept): boom"});

    // A failing position write skips the callback of that path.
    SelectionServices failing = rec.services();
    failing.position.save = [](int, int) { throw std::runtime_error("disk"); };
    SelectionDialogOptions second = full();
    second.on_close_callback = [this] { ++callbacks; };
    SelectionDialog other(std::move(second), failing);
    other.show();
    other.reject();
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(log.messages(spdlog::level::err).back(), "[UI] erreur fermeture s\u00e9lection (reject): disk");
}

// ---- print and ignore -----------------------------------------------------------------------------------------

TEST_F(SelectionClose, PrintCollectsTickedItemsAndFollowsTheCheckupCard)
{
    auto dialog = open(full());
    tick(dialog->cg_cards()[1], true);
    tick(dialog->elig_cards()[0], false); // the check-up card
    QTest::mouseClick(dialog->print_button(), Qt::LeftButton);

    ASSERT_EQ(rec.prints.size(), 1u);
    const counter::CounterTicketContent& ticket = rec.prints[0].content;
    EXPECT_EQ(rec.prints[0].state, "printed");
    EXPECT_EQ(ticket.conseils_gratuit, std::vector<json>{testing::conseil("Dormir")});
    EXPECT_TRUE(ticket.conseils_payant.empty());
    EXPECT_EQ(ticket.eligibilities, std::optional(std::vector<json>{testing::elig("VACCINE_FLU", "Grippe")}));
    EXPECT_TRUE(ticket.suppress_bilan_qr);

    ASSERT_EQ(rec.feedbacks.size(), 1u);
    const counter::TicketFeedback& fb = rec.feedbacks[0];
    EXPECT_TRUE(fb.printed);
    EXPECT_EQ(fb.ordonnance_id, "ord-7");
    EXPECT_EQ(fb.deselected_gratuit, json::array({testing::conseil("Boire", "Doliprane")}));
    EXPECT_EQ(fb.deselected_payant.size(), 1u);
    EXPECT_EQ(fb.deselected_eligibilites, std::vector<json>{testing::elig("bilan_prevention", "Bilan")});
    EXPECT_EQ(info("[STATS]"), std::vector<std::string>{"[STATS] Ticket PRINTED (printed=1 ignored=0)"});
    // The reports start before the window closes; the print only after.
    EXPECT_EQ(rec.daemons, (std::vector<std::string>{"selection-feedback", "selection-print"}));
}

TEST_F(SelectionClose, VisitMarksGoUnderTheWindowsVisitKey)
{
    const counter::VisitKey key = "visit-a";
    rec.marks.note_window_passage("ord-7", key);
    auto dialog = open(full());
    QTest::mouseClick(dialog->close_pill(), Qt::LeftButton);
    for (const json& e : {testing::elig("bilan_prevention", "Bilan"), testing::elig("VACCINE_FLU", "Grippe")}) {
        EXPECT_EQ(rec.marks.passage_kinds(key, e), std::set<std::string>{"proposed"}) << e.dump();
    }

    // An analysis with no visit noted marks nothing and the ending goes on.
    SelectionDialogOptions other = full();
    other.ordonnance_id = "ord-unknown";
    auto second = open(std::move(other));
    QTest::mouseClick(second->print_button(), Qt::LeftButton);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(SelectionClose, PrintingOffOrImpossibleCountsAndReportsButPrintsNothing)
{
    for (const auto& [enabled, can_print] : {std::pair{false, true}, std::pair{true, false}}) {
        rec.prints.clear();
        rec.feedbacks.clear();
        rec.printer.ticket_printing_enabled = enabled;
        rec.printer.can_print = can_print;
        auto dialog = open(full());
        EXPECT_EQ(dialog->print_button()->text(), enabled ? QStringLiteral("Imprimer") : QStringLiteral("Valider"));
        QTest::mouseClick(dialog->print_button(), Qt::LeftButton);
        EXPECT_TRUE(rec.prints.empty());
        ASSERT_EQ(rec.feedbacks.size(), 1u);
        EXPECT_TRUE(rec.feedbacks[0].printed);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(rec.counts.printed, 2);
}

TEST_F(SelectionClose, NothingTickedIsAnIgnoredTicketEvenOnTheCountdown)
{
    auto dialog = open(full(true, 30));
    for (FeedbackItemCard* card : dialog->elig_cards()) {
        tick(card, false);
    }
    dialog->elig_cards()[1]->comment_area()->setPlainText(QStringLiteral(" d\u00e9j\u00e0 fait "));
    fire(dialog->fp_auto_timer());

    EXPECT_TRUE(rec.prints.empty());
    EXPECT_EQ(rec.counts.ignored, 1);
    EXPECT_EQ(rec.counts.printed, 0);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{
                  "[UI] Impression annul\u00e9e \u2014 aucun \u00e9l\u00e9ment s\u00e9lectionn\u00e9 (ticket vide "
                  "\u00e9vit\u00e9)"});
    ASSERT_EQ(rec.feedbacks.size(), 1u);
    EXPECT_FALSE(rec.feedbacks[0].printed);
    EXPECT_EQ(rec.feedbacks[0].deselected_gratuit.size(), 2u);
    EXPECT_EQ(rec.feedbacks[0].deselected_payant.size(), 1u);
    EXPECT_EQ(rec.feedbacks[0].deselected_eligibilites.size(), 2u);
    ASSERT_EQ(rec.comments.size(), 1u);
    EXPECT_FALSE(rec.comments[0].printed);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SelectionClose, CommentsAreReportedInSectionOrderWithTheirTicks)
{
    auto dialog = open(full());
    dialog->elig_cards()[1]->comment_area()->setPlainText(QStringLiteral("d\u00e9j\u00e0 vaccin\u00e9"));
    dialog->cp_cards()[0]->comment_area()->setPlainText(QStringLiteral("  trop cher "));
    dialog->cg_cards()[0]->comment_area()->setPlainText(QStringLiteral("   "));
    dialog->cg_cards()[1]->comment_area()->setPlainText(QStringLiteral("utile"));
    tick(dialog->cg_cards()[1], true);
    QTest::mouseClick(dialog->print_button(), Qt::LeftButton);

    ASSERT_EQ(rec.comments.size(), 1u);
    EXPECT_TRUE(rec.comments[0].printed);
    EXPECT_EQ(rec.comments[0].ordonnance_id, "ord-7");
    const std::vector<json> expected = {
        {{"type", "gratuit"}, {"index", 1}, {"text", "Dormir"}, {"medicament", nullptr}, {"comment", "utile"},
         {"selected", true}},
        {{"type", "payant"}, {"index", 0}, {"produit_nom", "Sirop"}, {"produit_cip", "3400000000001"},
         {"contexte", "Rhume"}, {"comment", "trop cher"}, {"selected", false}},
        {{"type", "eligibilite"}, {"index", 1}, {"text", "Grippe"}, {"contexte", "VACCINE_FLU"},
         {"comment", "d\u00e9j\u00e0 vaccin\u00e9"}, {"selected", true}},
    };
    EXPECT_EQ(rec.comments[0].comments, expected);
    EXPECT_EQ(rec.daemons, (std::vector<std::string>{"selection-feedback", "selection-comments", "selection-print"}));
}

TEST(SelectionPrint, CheckupQrFollowsOnlyItsOwnCard)
{
    const auto snapshot = [](bool bilan, bool flu) {
        return SelectionSnapshot{.eligibilites = {{testing::elig("bilan_prevention", "B"), bilan, ""},
                                                  {testing::elig("VACCINE_FLU", "G"), flu, ""},
                                                  {json::object(), false, ""}}};
    };
    EXPECT_FALSE(ticket_content(snapshot(true, false)).suppress_bilan_qr);
    EXPECT_TRUE(ticket_content(snapshot(false, true)).suppress_bilan_qr);
    EXPECT_FALSE(nothing_chosen(snapshot(true, false))); // the check-up card alone makes a ticket
    EXPECT_EQ(ticket_content(snapshot(true, false)).eligibilities->size(), 1u);
    EXPECT_FALSE(ticket_content(SelectionSnapshot{.gratuit = {{"Boire", true, ""}}}).eligibilities.has_value());
    EXPECT_TRUE(nothing_chosen(snapshot(false, false)));
}

} // namespace
} // namespace velmora::ui
