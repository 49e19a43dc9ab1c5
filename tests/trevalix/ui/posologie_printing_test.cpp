/*
 * Runs PosologiePrinting against a recording tab and callbacks that note requests, events and
 * worker names, so no printer is involved. Print work happens on threads: a test calls print_all
 * or print_one, then finish_workers, which joins the threads and pumps the Qt event queue, and
 * only then reads the recorded lists. The order of entries in those lists is part of what is
 * checked. Tests that need a late answer replace start_worker, keep the body aside and run it by
 * hand. The settings dialog is driven by run_dialog, which clicks its buttons in place of a user.
 */
#include "trevalix/ui/posologie_printing.h"

#include <stdexcept>
#include <thread>

#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/label_device.h"
#include "trevalix/trevalix_log.h"
#include "trevalix/ui/label_printer_dialog.h"

namespace velmora::trevalix::ui::posologie_printing_test {

using nlohmann::json;

// The tab as printing sees it: what it was asked, in order.
class RecordingTab final : public PosologiePrintTab {
public:
    // Returned by copy, so a test changes the settings for the next print by assigning to current.
    json settings() const override { return current; }
    void refresh_printer_status() override { calls.emplace_back("status"); }
    void mark_printed(const std::string& key, bool ok) override
    {
        // Key and outcome share one entry, so comparing the list checks which line was marked,
        // with what result and in what order.
        calls.push_back("mark " + key + (ok ? " ok" : " failed"));
    }
    bool panel_visible() const override { return visible; }
    void fold_panel() override
    {
        // Folding clears the flag the printing reads back through panel_visible, so a test that
        // expects a second fold must first set it to true again.
        visible = false;
        calls.emplace_back("fold");
    }
    void set_badge(bool on) override { calls.push_back(on ? "badge on" : "badge off"); }
    void refresh_previews() override { calls.emplace_back("previews"); }
    QWidget* dialog_parent() override { return nullptr; }

    json current{{"printer_name", "Brother TD-2130N"}, {"enabled", true}, {"font_pt", 8}};
    bool visible = true;
    std::vector<std::string> calls;
};

class PosologiePrintingTest : public ::testing::Test {
protected:
    // Also covers a test left early by an ASSERT: destroying a std::thread that is still joinable
    // calls std::terminate. A test whose callbacks capture its locals by reference has to call
    // finish_workers itself, since those locals are gone by the time this runs.
    ~PosologiePrintingTest() override { finish_workers(); }

    // The callbacks hold this, so the returned services must not outlive the fixture. Passing {}
    // gives an empty print function, the case of a station that cannot print. The branding name
    // carries spaces on both sides and has no phone entry, which lets a test check the trimming
    // and the empty default.
    PosologiePrintServices services(LabelPrintFn print_fn)
    {
        return {.print_fn = std::move(print_fn),
                .branding = [] { return json{{"ticket_pharmacy_name", " Pharmacie du Centre "}}; },
                .on_event = [this](const std::string& name) { events.push_back(name); },
                .start_worker = [this](std::string name, std::function<void()> body) {
                    // Noted on the thread that asks for the worker, before the new one starts.
                    names.push_back(name);
                    workers.emplace_back(std::move(body));
                }};
    }

    // Joins the workers, then lets their results reach the GUI thread.
    void finish_workers()
    {
        for (std::thread& worker : workers) {
            worker.join();
        }
        // Without this a second call would join the same threads again, which throws; the
        // destructor makes that second call in nearly every test.
        workers.clear();
        QCoreApplication::processEvents();
    }

    RecordingTab tab;
    std::vector<std::string> events;
    std::vector<std::string> names;
    std::vector<std::thread> workers;
};

// Line b fails between two good ones: the run goes on to c, and since not every line printed, the
// tab is neither folded nor its badge switched off.
TEST_F(PosologiePrintingTest, AFailedLineIsMarkedAndCountedAndTheOthersStillPrint)
{
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    std::vector<json> requests;
    // Runs on the worker thread and fills a local by reference, so requests may be read only after
    // finish_workers.
    PosologiePrinting printing(services([&](const json& request, const json&) -> json {
                                   requests.push_back(request);
                                   if (request["key"] == "b") {
                                       // The first argument is a short code and the second a
                                       // detail. The code alone reaches the event name and the log
                                       // line checked below.
                                       throw LabelPrintError("WinError5", "(5, accès refusé)");
                                   }
                                   return {{"tier", 2}, {"pages", 3}};
                               }),
                               tab, {}, {});
    printing.print_all({{{"key", "a"}, {"source", "ordonnance"}}, {{"key", "b"}, {"source", "panier"}},
                        {{"key", "c"}, {"source", "manuel"}, {"edited", true}}});
    finish_workers();

    // One worker prints the three lines in turn, which is why marks and events have a fixed order.
    EXPECT_EQ(names, std::vector<std::string>{"label-print"});
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["pharmacie"], "Pharmacie du Centre");
    EXPECT_EQ(requests[0]["telephone"], "");
    EXPECT_EQ(tab.calls, (std::vector<std::string>{"mark a ok", "mark b failed", "mark c ok"}));
    // Events that the reply {"tier": 2, "pages": 3} adds to a printed line: three pages give three
    // poso_etiquette entries.
    const std::vector<std::string> line = {"printed_abrege", "poso_etiquette", "poso_etiquette", "poso_etiquette"};
    // The source ends up in the event name, and c, being edited, counts as printed_modifie where a
    // counts as printed_tel_quel. The failed b leaves only its two failure events, without one for
    // its source "panier".
    std::vector<std::string> expected{"poso_tout_imprimer", "printed", "printed_ordonnance", "printed_tel_quel"};
    expected.insert(expected.end(), line.begin(), line.end());
    expected.insert(expected.end(), {"print_failed", "print_failed_WinError5", "printed", "printed_manuel",
                                     "printed_modifie"});
    expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(events, expected);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[POSOLOGIE] impression étiquette échouée : WinError5"});
}

TEST_F(PosologiePrintingTest, AFullRequestFoldsTheTabOnceEveryLinePrinted)
{
    // A null reply carries no tier or page count, yet the line still counts as printed.
    const auto printed = [](const json&, const json&) -> json { return nullptr; };
    PosologiePrinting printing(services(printed), tab, {}, {});
    printing.print_all({{{"key", "a"}}, {{"key", "b"}}});
    finish_workers();
    // The fold comes after the last mark, once the outcome of both lines is known.
    EXPECT_EQ(tab.calls, (std::vector<std::string>{"mark a ok", "mark b ok", "fold", "badge off"}));
    EXPECT_EQ(events.front(), "poso_tout_imprimer");
    EXPECT_EQ(events.back(), "poso_ferme_apres_tout_imprimer");

    // One line of "Tout imprimer" folds without counting a full request; "Imprimer" never folds.
    tab.visible = true;
    tab.calls.clear();
    events.clear();
    printing.print_all({{{"key", "a"}}});
    finish_workers();
    printing.print_one({{"key", "b"}});
    finish_workers();
    EXPECT_EQ(tab.calls, (std::vector<std::string>{"mark a ok", "fold", "badge off", "mark b ok"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "poso_tout_imprimer"), 0);

    // A tab the pharmacist closed meanwhile stays closed.
    tab.visible = false;
    events.clear();
    printing.print_all({{{"key", "a"}}, {{"key", "b"}}});
    finish_workers();
    EXPECT_EQ(std::count(events.begin(), events.end(), "poso_ferme_apres_tout_imprimer"), 0);
}

// Three refusals: printing disabled, no printer name, no print function. Each refreshes the
// printer status once, so the tab can show why, and leaves no worker, mark or event behind.
TEST_F(PosologiePrintingTest, NothingStartsWhenPrintingIsImpossible)
{
    int prints = 0;
    PosologiePrinting printing(services([&](const json&, const json&) -> json { return ++prints; }), tab, {}, {});
    tab.current["enabled"] = false;
    printing.print_all({{{"key", "a"}}, {{"key", "b"}}});
    tab.current = {{"printer_name", ""}};
    printing.print_one({{"key", "a"}});
    PosologiePrinting without(services({}), tab, {}, {});
    tab.current = {{"printer_name", "TD"}};
    without.print_one({{"key", "a"}});
    finish_workers();
    EXPECT_EQ(tab.calls, (std::vector<std::string>{"status", "status", "status"}));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(prints, 0);
}

// The printing is destroyed while its worker has yet to run, as when the window closes in the
// middle of a print.
TEST_F(PosologiePrintingTest, ResultsOfAWorkerOutlivingThePrintingAreDropped)
{
    std::function<void()> parked;
    PosologiePrintServices held = services([](const json&, const json&) -> json { return nullptr; });
    // Keeps the body instead of starting a thread, so the test decides when the work happens.
    held.start_worker = [&](std::string, std::function<void()> body) { parked = std::move(body); };
    {
        PosologiePrinting printing(held, tab, {}, {});
        printing.print_all({{{"key", "a"}}, {{"key", "b"}}});
    }
    ASSERT_TRUE(parked);
    // By now printing is gone, so the body can rely only on what it holds itself.
    workers.emplace_back(parked);
    finish_workers();
    EXPECT_TRUE(tab.calls.empty());
    // The full request was counted before the worker ran, so that event stays, while the results
    // that came later add nothing.
    EXPECT_EQ(events, std::vector<std::string>{"poso_tout_imprimer"});
}

TEST_F(PosologiePrintingTest, TheDialogOpensOnTheOnlyLabelPrinterTestsAndSaves)
{
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    // The printer name is empty, so the choice the dialog opens with has to come from the detected
    // label printers.
    tab.current = {{"printer_name", ""}, {"enabled", true}, {"width_mm", 44.0}, {"height_mm", 17.0},
                   {"pad_x_mm", 1.5},    {"margin_mm", 0.3}, {"font_pt", 8}};
    std::vector<json> tested;
    std::vector<json> saved;
    std::vector<json> counted;
    PosologiePrintServices given = services({});
    given.list_printers = [] { return std::vector<std::string>{"EPSON", "Brother TD-2130N"}; };
    given.label_printers = [](const std::vector<std::string>& installed) {
        EXPECT_EQ(installed.size(), 2u);
        return std::vector<std::string>{"Brother TD-2130N"};
    };
    given.print_test_fn = [&](const json& values) { tested.push_back(values); };
    given.capacity_fn = [&](const json& values) -> json {
        counted.push_back(values);
        return 57;
    };
    given.settings_saver = [&](const json& values) {
        saved.push_back(values);
        // A default std::error_code means success.
        return std::error_code();
    };
    given.run_dialog = [](LabelPrinterDialog& dialog) {
        // The star belongs to the displayed text only: the values tested and saved below carry the
        // bare printer name.
        EXPECT_EQ(dialog.combo()->currentText(), "★ Brother TD-2130N");
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Test d'impression" || button->text() == "Enregistrer") {
                button->click();
            }
        }
    };
    PosologiePrinting printing(given, tab, {}, {});
    printing.open_printer_settings();

    // Read without finish_workers: the test print waits for its worker's answer, within a bound,
    // before the click returns.
    ASSERT_EQ(tested.size(), 1u);
    EXPECT_EQ(tested[0]["printer_name"], "Brother TD-2130N");
    EXPECT_EQ(tested[0]["pharmacie"], "Pharmacie du Centre");
    ASSERT_EQ(counted.size(), 1u);
    // The pharmacy name is added for the test label alone; the capacity count gets the plain
    // settings.
    EXPECT_FALSE(counted[0].contains("pharmacie"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["printer_name"], "Brother TD-2130N");
    EXPECT_EQ(tab.calls, (std::vector<std::string>{"status", "previews"}));
    EXPECT_EQ(events, std::vector<std::string>{"poso_test"});
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[POSOLOGIE] réglages étiquette enregistrés").size(), 1u);
}

TEST_F(PosologiePrintingTest, ATestLabelWhoseDriverHangsIsGivenUpAfterTheBoundAndItsWorkerEndsAlone)
{
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    // The worker is held back: the driver has not answered when the bound (here none) runs out.
    std::function<void()> parked;
    PosologiePrintServices held = services({});
    held.start_worker = [&](std::string name, std::function<void()> body) {
        names.push_back(name);
        parked = std::move(body);
    };
    held.print_test_fn = [](const json&) {};
    // With a bound of zero the wait ends at once, so the test needs no real delay.
    held.test_wait_seconds = 0.0;
    {
        PosologiePrinting printing(held, tab, {}, {});
        EXPECT_EQ(printing.test({{"printer_name", "TD"}}), (std::pair<bool, std::string>{false, TEST_PRINT_NO_ANSWER}));
    }
    EXPECT_EQ(names, std::vector<std::string>{"label-test"});
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[POSOLOGIE] étiquette de test sans réponse de l'imprimante après 0 s"});
    // The driver answers once the dialog has given up: the worker ends on what it holds.
    ASSERT_TRUE(parked);
    // Runs on the test's own thread after printing was destroyed; the late answer must add no
    // event to the poso_test already counted.
    parked();
    QCoreApplication::processEvents();
    EXPECT_EQ(events, std::vector<std::string>{"poso_test"});

    // A driver that fails, answering within the bound: its failure reaches the dialog.
    PosologiePrintServices failing = services({});
    // These services keep the fixture's start_worker, so the failure is thrown on a real thread
    // and has to be carried back to the caller.
    failing.print_test_fn = [](const json&) { throw LabelPrintError("WinError1801", "nom d'imprimante non valide"); };
    PosologiePrinting printing(failing, tab, {}, {});
    const auto [ok, err] = printing.test({{"printer_name", "TD"}});
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("nom d'imprimante non valide"), std::string::npos) << err;
}

TEST_F(PosologiePrintingTest, FailingListsOpenAnEmptyDialogAndAFailingSaverStillRefreshes)
{
    PosologiePrintServices given = services({});
    given.list_printers = []() -> std::vector<std::string> { throw std::runtime_error("spouleur"); };
    given.label_printers = [](const std::vector<std::string>&) -> std::vector<std::string> {
        throw std::runtime_error("détection");
    };
    given.settings_saver = [](const json&) -> std::error_code { throw std::invalid_argument("font_pt"); };
    given.run_dialog = [](LabelPrinterDialog& dialog) {
        EXPECT_EQ(dialog.combo()->count(), 0);
        // With no list to choose from, the printer already in the tab's settings is kept rather
        // than replaced by an empty name.
        EXPECT_EQ(dialog.values()["printer_name"], "Brother TD-2130N");
        EXPECT_TRUE(dialog.capacity_line()->text().startsWith("≈ 0 caractères"));
    };
    PosologiePrinting printing(given, tab, {}, {});
    printing.open_printer_settings();
    // No print_test_fn is set, so the test is refused with its own message.
    EXPECT_EQ(printing.test({{"printer_name", "TD"}}), (std::pair<bool, std::string>{false, "test indisponible"}));

    // Opened only here, so anything logged while the lists failed stays out of the exact match
    // below.
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    printing.on_settings_saved({{"printer_name", "TD"}});
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[POSOLOGIE] réglages imprimante non enregistrés : font_pt"});
    // Both entries come from on_settings_saved: the refresh follows even though the saver threw,
    // and opening the dialog without saving added none.
    EXPECT_EQ(tab.calls, (std::vector<std::string>{"status", "previews"}));
}

} // namespace velmora::trevalix::ui::posologie_printing_test
