// The first-run wizard driven offscreen: page 1's field checks and the pharmacy verification against a fake
// main server, page 2's printer list, test ticket and save rule, the frame's navigation, and how a run ends
// (the saved answer, or the exit callable with status 0).

#include "ui/first_run/first_run_wizard.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/http.h"
#include "core/threads.h"
#include "counter/process/display_scale.h"
#include "support/fake_server.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"
#include "ui/first_run/first_run_identification_page.h"
#include "ui/hub/app_stylesheet.h"
#include "ui/printer/first_run_printer_page.h"

namespace velmora::ui {

using namespace settings;
namespace first_run_wizard_test {

using velmora::testing::FakeServer;
using velmora::testing::ScriptedAnswer;
using velmora::testing::SimDesk;
using velmora::testing::SimPrinters;

constexpr int WAIT_MS = 5000;
const std::string VERIFY_PATH = std::string(VERIFY_API_PATH);

struct Prompt {
    std::string kind; // "warning" or "question"
    std::string title;
    std::string text;
};

// Message boxes answered from a script, recorded in order.
struct ScriptedPrompts {
    std::vector<Prompt> shown;
    std::deque<bool> answers; // for questions; No when the script is exhausted

    WizardPrompts prompts()
    {
        WizardPrompts p;
        p.warning = [this](QWidget*, const QString& title, const QString& text) {
            shown.push_back({"warning", title.toStdString(), text.toStdString()});
        };
        p.ask_yes_no = [this](QWidget*, const QString& title, const QString& text) {
            shown.push_back({"question", title.toStdString(), text.toStdString()});
            if (answers.empty()) {
                return false;
            }
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
        return p;
    }
};

// The printer side seen by the page: a listed set of printers, a detected one, and test prints answered from a
// script. The print function runs on the worker thread, hence the lock.
struct ScriptedPrinters {
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> printers;
        std::optional<std::string> detected;
        std::deque<TestPrintResult> results;
        std::vector<PrinterTriple> printed;
        int list_calls = 0;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    PrinterPageServices services() const
    {
        PrinterPageServices s;
        s.list_printers = [shared = shared] {
            const std::lock_guard lock(shared->mutex);
            ++shared->list_calls;
            return shared->printers;
        };
        s.detect_printer = [shared = shared] {
            const std::lock_guard lock(shared->mutex);
            return shared->detected;
        };
        s.print_test = [shared = shared](const std::string& printer, double scale, const std::string& backend) {
            const std::lock_guard lock(shared->mutex);
            shared->printed.push_back({printer, scale, backend});
            if (shared->results.empty()) {
                return TestPrintResult{true, std::nullopt};
            }
            auto result = shared->results.front();
            shared->results.pop_front();
            return result;
        };
        return s;
    }

    std::vector<PrinterTriple> printed() const
    {
        const std::lock_guard lock(shared->mutex);
        return shared->printed;
    }
    int list_calls() const
    {
        const std::lock_guard lock(shared->mutex);
        return shared->list_calls;
    }
};

class FirstRunWizardTest : public ::testing::Test {
protected:
    FirstRunWizardTest()
    {
        server.answer_json("POST", VERIFY_PATH, {{"match", true}});
        printers.shared->printers = {"Microsoft Print to PDF", "EPSON TM-T20III Receipt", "Bureau"};
        printers.shared->detected = "EPSON TM-T20III Receipt";
    }

    std::unique_ptr<FirstRunWizard> make_wizard(std::string api_url = {})
    {
        FirstRunWizardOptions options;
        options.api_url = api_url.empty() ? server.base_url() + "//" : api_url;
        options.printers = printers.services();
        options.prompts = prompts.prompts();
        options.exit_program = [this](int status) { exit_statuses.push_back(status); };
        auto wizard = std::make_unique<FirstRunWizard>(http, std::move(options));
        wizard->show();
        return wizard;
    }

    static void type_identity(FirstRunWizard& wizard, const QString& phid, const QString& num)
    {
        auto* page = wizard.identification_page();
        page->edit_phid()->clear();
        page->edit_num()->clear();
        QTest::keyClicks(page->edit_phid(), phid);
        QTest::keyClicks(page->edit_num(), num);
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Types the identity, clicks "Suivant" and waits until the verification answer was handled.
    static bool submit_identity(FirstRunWizard& wizard, const QString& phid = "pharma_x", const QString& num = "123")
    {
        type_identity(wizard, phid, num);
        click(wizard.identification_page()->next_button());
        return QTest::qWaitFor([&] { return !wizard.identification_page()->verifying(); }, WAIT_MS);
    }

    static bool reach_printer_page(FirstRunWizard& wizard)
    {
        return submit_identity(wizard) && wizard.stack()->currentIndex() == 1;
    }

    // Clicks "Ticket test" and waits until every test (an automatic retry included) was answered.
    static bool run_test(FirstRunWizard& wizard)
    {
        auto* page = wizard.printer_page();
        click(page->test_button());
        return QTest::qWaitFor([&] { return !page->testing(); }, WAIT_MS);
    }

    static std::string status2(const FirstRunWizard& wizard)
    {
        return wizard.printer_page()->status_label()->text().toStdString();
    }

    FakeServer server;
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    ScriptedPrompts prompts;
    ScriptedPrinters printers;
    std::vector<int> exit_statuses;
};

// ---- page 1 ------------------------------------------------------------------------------------------------

TEST_F(FirstRunWizardTest, StartsOnTheIdentificationPageWithEmptyFieldsAndCounterNine)
{
    const auto wizard = make_wizard();
    EXPECT_EQ(wizard->windowTitle(), "Configuration Velmora");
    EXPECT_EQ(wizard->size(), QSize(440, 480));
    EXPECT_EQ(wizard->step_label()->text(), "Étape 1 / 2 — Identification");
    EXPECT_EQ(wizard->stack()->currentIndex(), 0);
    auto* page = wizard->identification_page();
    EXPECT_TRUE(page->edit_phid()->text().isEmpty());
    EXPECT_TRUE(page->edit_num()->text().isEmpty());
    EXPECT_EQ(page->spin_comptoir()->value(), 9);
    page->spin_comptoir()->setValue(150);
    EXPECT_EQ(page->spin_comptoir()->value(), 99);
    page->spin_comptoir()->setValue(-4);
    EXPECT_EQ(page->spin_comptoir()->value(), 0);
}

// Pixels of the styled fields' arrow colour (slate) inside `area` of `image`, and pixels as dark as the platform
// frame that the styled fields must not show there.
struct ArrowArea {
    int arrow = 0;
    int dark = 0;
};
ArrowArea pixels_in(const QImage& image, const QRect& area)
{
    ArrowArea found;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            found.arrow
                += std::abs(c.red() - 0x64) < 20 && std::abs(c.green() - 0x74) < 20 && std::abs(c.blue() - 0x8b) < 20;
            found.dark += c.lightness() < 100;
        }
    }
    return found;
}

// "Numéro de comptoir" keeps its up and down arrows; the printer list shows its arrow with no dark frame at its
// corner.
TEST_F(FirstRunWizardTest, TheCounterNumberHasItsArrowsAndThePrinterListItsArrowWithoutAFrame)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(qt_stylesheet(counter::FONT_SCALE_DEFAULT));
    const auto wizard = make_wizard();
    QCoreApplication::processEvents();

    QSpinBox* spin = wizard->identification_page()->spin_comptoir();
    const QImage spin_image = spin->grab().toImage();
    QStyleOptionSpinBox spin_option;
    spin_option.initFrom(spin);
    spin_option.subControls = QStyle::SC_All;
    spin_option.buttonSymbols = spin->buttonSymbols();
    for (const QStyle::SubControl arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect area = spin->style()->subControlRect(QStyle::CC_SpinBox, &spin_option, arrow, spin);
        ASSERT_GT(area.width(), 0) << arrow;
        EXPECT_GT(pixels_in(spin_image, area & spin_image.rect()).arrow, 0) << arrow;
    }

    wizard->stack()->setCurrentIndex(1);
    QComboBox* combo = wizard->printer_page()->printer_combo();
    combo->show();
    QCoreApplication::processEvents();
    const QImage combo_image = combo->grab().toImage();
    QStyleOptionComboBox combo_option;
    combo_option.initFrom(combo);
    combo_option.subControls = QStyle::SC_All;
    combo_option.editable = combo->isEditable();
    const QRect area = combo->style()
                           ->subControlRect(QStyle::CC_ComboBox, &combo_option, QStyle::SC_ComboBoxArrow, combo)
                           .adjusted(-2, -2, 2, 2)
        & combo_image.rect();
    const ArrowArea seen = pixels_in(combo_image, area);
    EXPECT_GT(seen.arrow, 0);
    EXPECT_EQ(seen.dark, 0);
    qApp->setStyleSheet(before);
}

TEST_F(FirstRunWizardTest, IncompleteOrNonNumericFieldsWarnWithoutCallingTheServer)
{
    struct Case {
        QString phid;
        QString num;
        std::string title;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", "", "Champs requis", "Veuillez renseigner l'identifiant et le numéro de pharmacie."},
        {"   ", "123", "Champs requis", "Veuillez renseigner l'identifiant et le numéro de pharmacie."},
        {"pharma", "  ", "Champs requis", "Veuillez renseigner l'identifiant et le numéro de pharmacie."},
        {"pharma", "12 34", "Erreur", "Le numéro de pharmacie doit être un nombre."},
        {"pharma", "12a", "Erreur", "Le numéro de pharmacie doit être un nombre."},
        {"pharma", "-5", "Erreur", "Le numéro de pharmacie doit être un nombre."},
    };
    const auto wizard = make_wizard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phid.toStdString() + "|" + c.num.toStdString());
        prompts.shown.clear();
        type_identity(*wizard, c.phid, c.num);
        click(wizard->identification_page()->next_button());
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, "warning");
        EXPECT_EQ(prompts.shown[0].title, c.title);
        EXPECT_EQ(prompts.shown[0].text, c.text);
        EXPECT_FALSE(wizard->identification_page()->verifying());
        EXPECT_EQ(wizard->stack()->currentIndex(), 0);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(FirstRunWizardTest, VerificationSendsTrimmedIdentityAndShowsItsWaitWithoutFreezingTheWindow)
{
    server.answer("POST", VERIFY_PATH,
                  ScriptedAnswer::json({{"match", true}}).delayed_by(std::chrono::milliseconds(300)));
    const auto wizard = make_wizard();
    auto* page = wizard->identification_page();
    type_identity(*wizard, "  pharma_x  ", " 0012345 ");
    click(page->next_button());

    // The click returned at once: the call runs elsewhere while the page shows that it waits.
    EXPECT_EQ(page->status_label()->text(), "Vérification en cours…");
    EXPECT_FALSE(page->next_button()->isEnabled());
    EXPECT_EQ(page->status_label()->textFormat(), Qt::PlainText);

    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->stack()->currentIndex() == 1; }, WAIT_MS));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(page->status_label()->text().isEmpty());
    EXPECT_EQ(wizard->step_label()->text(), "Étape 2 / 2 — Imprimante ticket");

    const auto requests = server.requests_to("POST", VERIFY_PATH);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"num_pharma":12345,"pharmacy_name":"pharma_x"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("X-Api-Token").has_value());
}

TEST_F(FirstRunWizardTest, AVerificationStillWaitingWhenTheWizardGoesKeepsItsClient)
{
    // The program's client goes with the wizard's caller; the verification thread keeps its own share until the
    // late answer came.
    server.answer("POST", VERIFY_PATH,
                  ScriptedAnswer::json({{"match", true}}).delayed_by(std::chrono::milliseconds(300)));
    const std::weak_ptr<core::HttpClient> client_left = http;
    {
        auto wizard = make_wizard();
        type_identity(*wizard, "pharma_x", "123");
        click(wizard->identification_page()->next_button());
        ASSERT_TRUE(wizard->identification_page()->verifying());
    }
    http.reset();
    EXPECT_FALSE(client_left.expired()) << "the verification in flight holds the client";
    EXPECT_TRUE(QTest::qWaitFor([&] { return client_left.expired(); }, WAIT_MS));
    EXPECT_EQ(server.requests_to("POST", VERIFY_PATH).size(), 1U);
}

TEST_F(FirstRunWizardTest, ServerAnswersDecideWhetherThePrinterPageOpens)
{
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        std::deque<bool> replies; // to the question box, if one shows
        Prompt expected;
        bool reaches_page2;
    };
    const std::string go_on = "\n\nContinuer quand même avec ces identifiants ?";
    const std::vector<Case> cases = {
        {"match false", ScriptedAnswer::json({{"match", false}}), {},
         {"warning", "Identifiants incorrects", "Le nom et le numéro de pharmacie ne correspondent pas."}, false},
        {"match missing", ScriptedAnswer::json(nlohmann::json::object()), {},
         {"warning", "Identifiants incorrects", "Le nom et le numéro de pharmacie ne correspondent pas."}, false},
        {"match 0", ScriptedAnswer::json({{"match", 0}}), {},
         {"warning", "Identifiants incorrects", "Le nom et le numéro de pharmacie ne correspondent pas."}, false},
        {"500, No", ScriptedAnswer::json({{"match", true}}, 500), {false},
         {"question", "Erreur réseau", "Erreur serveur (HTTP 500)" + go_on}, false},
        {"500, Yes", ScriptedAnswer::json({{"match", true}}, 500), {true},
         {"question", "Erreur réseau", "Erreur serveur (HTTP 500)" + go_on}, true},
        {"200 not JSON, Yes", ScriptedAnswer::text("<html>", 200), {true},
         {"question", "Erreur réseau", "Réponse du serveur illisible" + go_on}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("POST", VERIFY_PATH, c.answer);
        prompts.shown.clear();
        prompts.answers = c.replies;
        const auto wizard = make_wizard();
        ASSERT_TRUE(submit_identity(*wizard));
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, c.expected.kind);
        EXPECT_EQ(prompts.shown[0].title, c.expected.title);
        EXPECT_EQ(prompts.shown[0].text, c.expected.text);
        EXPECT_EQ(wizard->stack()->currentIndex(), c.reaches_page2 ? 1 : 0);
        auto* page = wizard->identification_page();
        EXPECT_TRUE(page->status_label()->text().isEmpty());
        EXPECT_EQ(page->edit_phid()->text(), "pharma_x") << "fields kept";
        EXPECT_TRUE(page->next_button()->isEnabled());
    }
}

TEST_F(FirstRunWizardTest, UnreachableServerOffersToGoOnUnverified)
{
    std::string url;
    {
        // A port nobody listens on any more.
        auto gone = std::make_unique<FakeServer>();
        url = gone->base_url();
    }
    prompts.answers = {true};
    const auto wizard = make_wizard(url);
    ASSERT_TRUE(submit_identity(*wizard));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Erreur réseau");
    EXPECT_EQ(prompts.shown[0].text.rfind("Impossible de contacter le serveur (", 0), 0u) << prompts.shown[0].text;
    EXPECT_NE(prompts.shown[0].text.find(")\n\nContinuer quand même avec ces identifiants ?"), std::string::npos);
    EXPECT_EQ(wizard->stack()->currentIndex(), 1);
}

// ---- navigation ------------------------------------------------------------------------------------------------

TEST_F(FirstRunWizardTest, BackKeepsBothPagesAndForwardVerifiesAndListsAgain)
{
    const auto wizard = make_wizard();
    ASSERT_TRUE(reach_printer_page(*wizard));
    auto* p2 = wizard->printer_page();
    EXPECT_EQ(p2->printer_combo()->currentText(), "EPSON TM-T20III Receipt") << "the detected printer is preselected";
    EXPECT_EQ(p2->printer_combo()->count(), 3) << "no printer is filtered out of the list";
    ASSERT_TRUE(run_test(*wizard)); // No to the ticket question, No to image mode
    p2->printer_combo()->setCurrentIndex(2);

    click(p2->back_button());
    EXPECT_EQ(wizard->stack()->currentIndex(), 0);
    EXPECT_EQ(wizard->step_label()->text(), "Étape 1 / 2 — Identification");
    EXPECT_EQ(wizard->identification_page()->edit_phid()->text(), "pharma_x");

    click(wizard->identification_page()->next_button());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->stack()->currentIndex() == 1; }, WAIT_MS));
    EXPECT_EQ(server.requests_to("POST", VERIFY_PATH).size(), 2u);
    EXPECT_EQ(printers.list_calls(), 2);
    EXPECT_EQ(p2->printer_combo()->currentText(), "EPSON TM-T20III Receipt") << "detection again, not the last choice";
}

TEST_F(FirstRunWizardTest, EnterInAFieldPressesNoButtonOnEitherPage)
{
    const auto wizard = make_wizard();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    auto* page = wizard->identification_page();
    type_identity(*wizard, "pharma_x", "123");
    QTest::keyClick(page->edit_phid(), Qt::Key_Return);
    QTest::keyClick(page->edit_num(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->verifying());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(wizard->stack()->currentIndex(), 0);
    EXPECT_EQ(server.request_count(), 0u);

    ASSERT_TRUE(reach_printer_page(*wizard));
    auto* p2 = wizard->printer_page();
    const int listed = printers.list_calls();
    QTest::keyClick(p2->printer_combo(), Qt::Key_Return);
    EXPECT_FALSE(p2->testing());
    EXPECT_EQ(wizard->stack()->currentIndex(), 1);
    EXPECT_EQ(printers.list_calls(), listed);
    for (const QPushButton* button : wizard->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    }
}

// ---- page 2 ------------------------------------------------------------------------------------------------

TEST_F(FirstRunWizardTest, ConfirmedTestEnablesSaveOnlyForTheTestedSettings)
{
    const auto wizard = make_wizard();
    ASSERT_TRUE(reach_printer_page(*wizard));
    auto* p2 = wizard->printer_page();
    EXPECT_FALSE(p2->save_button()->isEnabled());
    EXPECT_EQ(p2->save_button()->toolTip(), "Imprimez d'abord un ticket test avec ces réglages.");
    EXPECT_EQ(status2(*wizard), STATUS_UNTESTED);
    EXPECT_FALSE(p2->scale_spin()->isVisibleTo(p2)) << "the text size is hidden in ESC/POS mode";

    prompts.answers = {true};
    ASSERT_TRUE(run_test(*wizard));
    ASSERT_EQ(printers.printed().size(), 1u);
    EXPECT_EQ(printers.printed()[0], (PrinterTriple{"EPSON TM-T20III Receipt", 1.0, "escpos"}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Ticket test");
    EXPECT_EQ(prompts.shown[0].text, "Le ticket est-il sorti correctement\n(lisible, accents corrects) ?");
    EXPECT_TRUE(p2->save_button()->isEnabled());
    EXPECT_TRUE(p2->save_button()->toolTip().isEmpty());
    EXPECT_EQ(status2(*wizard), STATUS_VALIDATED);

    // Another printer invalidates; coming back to the confirmed one validates again without a test.
    p2->printer_combo()->setCurrentIndex(2);
    EXPECT_FALSE(p2->save_button()->isEnabled());
    EXPECT_EQ(status2(*wizard), STATUS_UNTESTED);
    p2->printer_combo()->setCurrentIndex(1);
    EXPECT_TRUE(p2->save_button()->isEnabled());

    // The same after a failed test of another printer: the confirmed settings survive failures.
    p2->printer_combo()->setCurrentIndex(2);
    printers.shared->results = {TestPrintResult{false, "OpenPrinter: nom d'imprimante non valide (1801)"}};
    prompts.shown.clear();
    ASSERT_TRUE(run_test(*wizard));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Erreur d'impression");
    EXPECT_EQ(prompts.shown[0].text,
              "Impossible d'imprimer sur :\nBureau\n\nErreur : OpenPrinter: nom d'imprimante non valide (1801)\n\n"
              "Si l'imprimante est partagée depuis un autre PC, utilisez le format :\n\\\\NOM_PC\\NOM_IMPRIMANTE");
    EXPECT_EQ(status2(*wizard), STATUS_FAILED);
    EXPECT_FALSE(p2->save_button()->isEnabled());
    EXPECT_TRUE(p2->test_button()->isEnabled()) << "a failed test can be retried";
    p2->printer_combo()->setCurrentIndex(1);
    EXPECT_TRUE(p2->save_button()->isEnabled());

    // An erased list text means the built-in default printer.
    p2->printer_combo()->setEditText("   ");
    EXPECT_EQ(p2->current_printer(), "EPSON TM-J7700 Receipt");
    EXPECT_FALSE(p2->save_button()->isEnabled());
}

TEST_F(FirstRunWizardTest, ControlsAreLockedWhileATestRuns)
{
    // The print waits until the test lets it go, so the running state can be observed.
    auto release = std::make_shared<core::Event>();
    FirstRunWizardOptions options;
    options.api_url = server.base_url();
    options.prompts = prompts.prompts();
    options.exit_program = [this](int status) { exit_statuses.push_back(status); };
    options.printers = printers.services();
    options.printers.print_test = [release](const std::string&, double, const std::string&) {
        release->wait(5.0);
        return TestPrintResult{true, std::nullopt};
    };
    FirstRunWizard wizard(http, options);
    wizard.show();
    ASSERT_TRUE(reach_printer_page(wizard));
    auto* p2 = wizard.printer_page();
    click(p2->test_button());
    EXPECT_EQ(status2(wizard), STATUS_TESTING);
    for (QWidget* w : std::vector<QWidget*>{p2->test_button(), p2->save_button(), p2->printer_combo(),
                                            p2->refresh_button(), p2->scale_spin(), p2->scale_minus_button(),
                                            p2->scale_plus_button()}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(p2->back_button()->isEnabled());
    EXPECT_TRUE(p2->no_printer_box()->isEnabled());
    release->set();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p2->testing(); }, WAIT_MS));
    EXPECT_TRUE(p2->test_button()->isEnabled());
    EXPECT_TRUE(p2->printer_combo()->isEnabled());
}

TEST_F(FirstRunWizardTest, RejectedTicketProposesImageModeOnceAndRetestsAtOnce)
{
    const auto wizard = make_wizard();
    ASSERT_TRUE(reach_printer_page(*wizard));
    auto* p2 = wizard->printer_page();

    // No to the ticket, Yes to image mode, then No to the image ticket: no second proposal.
    prompts.answers = {false, true, false};
    ASSERT_TRUE(run_test(*wizard));
    const auto printed = printers.printed();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].backend, "escpos");
    EXPECT_EQ(printed[1].backend, "gdi");
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[1].title, "Mode Image");
    EXPECT_EQ(prompts.shown[1].text, "Cette imprimante ne comprend peut-être pas le langage ESC/POS.\n\n"
                                     "Essayer le mode Image (compatible avec toutes les imprimantes) ?");
    EXPECT_EQ(prompts.shown[2].title, "Ticket test");
    EXPECT_EQ(status2(*wizard), STATUS_REJECTED);
    EXPECT_EQ(p2->backend(), "gdi");
    EXPECT_TRUE(p2->scale_spin()->isVisibleTo(p2));
    EXPECT_FALSE(p2->save_button()->isEnabled());

    // In image mode the text size counts: confirm at 1.05 (via +), change it, come back.
    click(p2->scale_plus_button());
    EXPECT_DOUBLE_EQ(p2->scale_spin()->value(), 1.05);
    prompts.answers = {true};
    ASSERT_TRUE(run_test(*wizard));
    EXPECT_EQ(p2->last_validated(), (PrinterTriple{"EPSON TM-T20III Receipt", 1.05, "gdi"}));
    EXPECT_TRUE(p2->save_button()->isEnabled());
    click(p2->scale_plus_button());
    EXPECT_FALSE(p2->save_button()->isEnabled());
    click(p2->scale_minus_button());
    EXPECT_TRUE(p2->save_button()->isEnabled());

    // Image mode survives a return to page 1.
    click(p2->back_button());
    click(wizard->identification_page()->next_button());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->stack()->currentIndex() == 1; }, WAIT_MS));
    EXPECT_EQ(p2->backend(), "gdi");
    EXPECT_TRUE(p2->save_button()->isEnabled()) << "same printer, size and back-end as confirmed";
}

TEST_F(FirstRunWizardTest, NoPrinterBoxAllowsSavingWithPrintingOff)
{
    const auto wizard = make_wizard();
    ASSERT_TRUE(reach_printer_page(*wizard));
    auto* p2 = wizard->printer_page();
    prompts.answers = {true};
    ASSERT_TRUE(run_test(*wizard));

    p2->no_printer_box()->setChecked(true);
    EXPECT_TRUE(p2->save_button()->isEnabled());
    EXPECT_EQ(status2(*wizard), STATUS_PRINTING_OFF);
    EXPECT_FALSE(p2->test_button()->isEnabled());
    EXPECT_FALSE(p2->printer_combo()->isEnabled());
    p2->no_printer_box()->setChecked(false);
    EXPECT_TRUE(p2->save_button()->isEnabled()) << "back to the confirmed settings";
    EXPECT_EQ(status2(*wizard), STATUS_VALIDATED);
    p2->no_printer_box()->setChecked(true);

    type_identity(*wizard, "  pharma_x ", " 0012345 "); // read again at save time
    wizard->identification_page()->spin_comptoir()->setValue(4);
    click(p2->save_button());
    EXPECT_EQ(wizard->answer(), (FirstRunResult{.accepted = true,
                                                .pharmacy_id = "pharma_x",
                                                .num_pharma = "0012345",
                                                .num_comptoir = 4,
                                                .ticket_printing_enabled = false,
                                                .printer_name = "",
                                                .ticket_printer_scale = 1.0,
                                                .ticket_printer_calibrated = false,
                                                .print_backend = "escpos"}));
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
}

TEST_F(FirstRunWizardTest, RefreshKeepsAnInstalledChoiceAndFallsBackToTheFirstEntry)
{
    const auto wizard = make_wizard();
    ASSERT_TRUE(reach_printer_page(*wizard));
    auto* p2 = wizard->printer_page();
    p2->printer_combo()->setCurrentIndex(2); // "Bureau"
    click(p2->refresh_button());
    EXPECT_EQ(p2->printer_combo()->currentText(), "Bureau");

    printers.shared->printers = {"Autre", "EPSON TM-T20III Receipt"};
    click(p2->refresh_button());
    EXPECT_EQ(p2->printer_combo()->currentText(), "Autre") << "the chosen printer is gone: first entry";

    printers.shared->printers.clear();
    click(p2->refresh_button());
    EXPECT_EQ(p2->printer_combo()->count(), 1);
    EXPECT_EQ(p2->printer_combo()->currentText(), "EPSON TM-J7700 Receipt");
}

// ---- the test ticket on the desk's folder spooler ----------------------------------------------------------

TEST_F(FirstRunWizardTest, TestTicketOnTheSimulatedSpoolerThenSave)
{
    SimDesk desk;
    SimPrinters sim(desk);
    sim.add({.name = "Microsoft Print to PDF"});
    sim.add({.name = "EPSON TM-T20III Receipt"});
    ASSERT_TRUE(sim.write());

    FirstRunWizardOptions options;
    options.api_url = server.base_url();
    options.prompts = prompts.prompts();
    options.exit_program = [this](int status) { exit_statuses.push_back(status); };
    FirstRunWizard wizard(http, options); // this machine's spooler, detection and test ticket
    wizard.show();
    ASSERT_TRUE(reach_printer_page(wizard));
    auto* p2 = wizard.printer_page();
    EXPECT_EQ(p2->printer_combo()->currentText(), "EPSON TM-T20III Receipt");

    prompts.answers = {true};
    ASSERT_TRUE(run_test(wizard));
    const auto jobs = sim.raw_jobs("EPSON TM-T20III Receipt");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].document, "Test Velmora");
    EXPECT_TRUE(jobs[0].completed);
    EXPECT_NE(jobs[0].data.find("Ceci est un conseil test."), std::string::npos);
    EXPECT_EQ(sim.open_handles("EPSON TM-T20III Receipt"), 0);

    click(p2->save_button());
    EXPECT_EQ(wizard.answer(), (FirstRunResult{.accepted = true,
                                               .pharmacy_id = "pharma_x",
                                               .num_pharma = "123",
                                               .num_comptoir = 9,
                                               .ticket_printing_enabled = true,
                                               .printer_name = "EPSON TM-T20III Receipt",
                                               .ticket_printer_scale = 1.0,
                                               .ticket_printer_calibrated = true,
                                               .print_backend = "escpos"}));
    EXPECT_TRUE(exit_statuses.empty());
}

// ---- how a run ends ------------------------------------------------------------------------------------------

TEST_F(FirstRunWizardTest, RunEndsTheProgramWithStatusZeroWhenClosedWithoutSaving)
{
    for (const bool on_page2 : {false, true}) {
        SCOPED_TRACE(on_page2 ? "page 2" : "page 1");
        exit_statuses.clear();
        auto wizard = make_wizard();
        if (on_page2) {
            ASSERT_TRUE(reach_printer_page(*wizard));
        }
        QTimer::singleShot(0, wizard.get(), [&wizard] { QTest::keyClick(wizard.get(), Qt::Key_Escape); });
        EXPECT_EQ(wizard->run(), std::nullopt);
        EXPECT_EQ(exit_statuses, std::vector<int>{0});
    }
}

TEST_F(FirstRunWizardTest, RunAnswersTheSavedResultAndCentresTheWindow)
{
    auto wizard = make_wizard();
    bool driven = false;
    QTimer::singleShot(0, wizard.get(), [&] {
        driven = reach_printer_page(*wizard);
        wizard->printer_page()->no_printer_box()->setChecked(true);
        click(wizard->printer_page()->save_button());
    });
    const auto result = wizard->run();
    EXPECT_TRUE(driven);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->accepted);
    EXPECT_EQ(result->pharmacy_id, "pharma_x");
    EXPECT_FALSE(result->ticket_printing_enabled);
    EXPECT_TRUE(exit_statuses.empty());
}

// ---- pure decisions --------------------------------------------------------------------------------------------

TEST(FirstRunWizardRules, CentringRoundsHalvesDown)
{
    EXPECT_EQ(wizard_centred_position(QRect(0, 0, 1920, 1040), QSize(440, 480)), QPoint(740, 280));
    EXPECT_EQ(wizard_centred_position(QRect(100, 50, 1001, 601), QSize(440, 480)), QPoint(380, 110));
    EXPECT_EQ(wizard_centred_position(QRect(0, 0, 300, 300), QSize(440, 481)), QPoint(-70, -91));
}

TEST(FirstRunWizardRules, PrinterListingPrefersThenDetectsByExactName)
{
    const std::vector<std::string> listed = {"A", "Ticket", "C"};
    EXPECT_EQ(printer_listing(listed, "C", "Ticket").current, 2) << "prefer wins";
    EXPECT_EQ(printer_listing(listed, "", "Ticket").current, 1) << "empty prefer: detection";
    EXPECT_EQ(printer_listing(listed, std::nullopt, "ticket").current, 0) << "case counts";
    EXPECT_EQ(printer_listing(listed, "Gone", "Ticket").current, 0) << "a given prefer is not replaced by detection";
    EXPECT_EQ(printer_listing({}, std::nullopt, std::nullopt).entries,
              std::vector<std::string>{"EPSON TM-J7700 Receipt"});
    EXPECT_DOUBLE_EQ(rounded_scale(1.0500000001), 1.05);
}

} // namespace
} // namespace velmora::ui
