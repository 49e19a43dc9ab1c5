#pragma once

// The first-run wizard: the program's first window on a workstation without a pharmacy identity. A fixed
// 440 × 480 dialog with a green header and two pages: the pharmacy's identity and counter number, checked with
// the main server (first_run_identification_page.h), then the receipt printer, proven by a test ticket
// (first_run_printer_page.h). It hands back one answer; it never writes the settings file. It cannot be
// skipped: closing it in any other way than by the save button ends the program with status 0.
//
// Nothing here blocks the GUI thread on the network or the printer: the verification call and the test print
// run on short-lived worker threads whose answers come back to the GUI thread as queued calls, dropped when
// the page is gone.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "settings/config_util.h"
#include "settings/first_run_result.h"
#include "settings/load_config.h"
#include "settings/wizard_test_ticket.h"
#include "ui/printer/wizard_page_support.h"

class QLabel;
class QStackedWidget;
class QWidget;

namespace velmora::core {
class HttpClient;
}

namespace velmora::ui {

inline constexpr int WIZARD_WIDTH = 440;
inline constexpr int WIZARD_HEIGHT = 480;
inline constexpr const char* WIZARD_TITLE = "Configuration Velmora";
inline constexpr const char* STEP_IDENTIFICATION = "Étape 1 / 2 — Identification";
inline constexpr const char* STEP_PRINTER = "Étape 2 / 2 — Imprimante ticket";

struct FirstRunWizardOptions {
    // The main server's base URL (the pharmacy verification is posted under it).
    std::string api_url{};
    PrinterPageServices printers{};
    WizardPrompts prompts{};
    // Ends the program with the given status; empty: std::exit.
    std::function<void(int status)> exit_program{};
};

// Top-left corner that centres a window of `window` size in `available` (the work area), halves rounded down.
QPoint wizard_centred_position(const QRect& available, const QSize& window);

class FirstRunIdentificationPage;
class FirstRunPrinterPage;

class FirstRunWizard final : public QDialog {
    Q_OBJECT

public:
    // `http` is shared with the verifications, which run on one-shot threads that may outlive the wizard.
    FirstRunWizard(std::shared_ptr<const core::HttpClient> http, FirstRunWizardOptions options,
                   QWidget* parent = nullptr);
    ~FirstRunWizard() override;

    // Centres the dialog on the primary screen's work area and runs it modally. Answers the saved result; when
    // the dialog ends any other way, calls the exit callable with status 0 and (should it return) answers
    // nothing.
    std::optional<settings::FirstRunResult> run();

    // The answer as the save button left it ({accepted: false} before).
    const settings::FirstRunResult& answer() const { return result_; }

    FirstRunIdentificationPage* identification_page() const { return page1_; }
    FirstRunPrinterPage* printer_page() const { return page2_; }
    QLabel* step_label() const { return step_lbl_; }
    QStackedWidget* stack() const { return stack_; }

private:
    void go_to_printer_page();
    void go_back();
    void save();

    FirstRunWizardOptions options_;
    settings::FirstRunResult result_{};
    QLabel* step_lbl_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    FirstRunIdentificationPage* page1_ = nullptr;
    FirstRunPrinterPage* page2_ = nullptr;
};

// The wizard as the settings loader runs it: takes the process's Qt application object (creating one, kept for
// the rest of the run, when none exists), shows the wizard and answers its result, or ends the program.
std::optional<settings::FirstRunResult> run_first_run_setup(std::shared_ptr<const core::HttpClient> http,
                                                            FirstRunWizardOptions options);

// What the program says when the wizard's answers could not be written.
inline constexpr const char* FIRST_RUN_NOT_SAVED = "Réglages du poste non enregistrés : le dossier de données refuse "
                                                   "l'écriture. Velmora démarre avec ces réglages et les redemandera "
                                                   "au prochain démarrage.";

// The settings-loading steps of the counter program: the wizard with the main server at `api_url` and
// std::exit, a warning box when its answers could not be written, the defaults for the rest.
settings::LoadConfigSteps program_load_config_steps(std::shared_ptr<const core::HttpClient> http,
                                                    std::string api_url);

} // namespace velmora::ui
