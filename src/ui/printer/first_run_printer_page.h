#pragma once

// Page 2 of the first-run wizard: the receipt printer. The user picks (or types) a printer, prints a test ticket
// and confirms that it came out right; saving is allowed only for the printer, text size and print back-end of
// the last confirmed test, or with printing switched off. The back-end starts as ESC/POS and moves to image mode
// once, when a ticket came out wrong and the user accepts the proposal.

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "settings/config_util.h"
#include "settings/first_run_result.h"
#include "ui/printer/wizard_page_support.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace velmora::ui {

inline constexpr const char* STATUS_UNTESTED = "Imprimez un ticket test puis cliquez sur Enregistrer.";
inline constexpr const char* STATUS_VALIDATED = "Réglage testé avec succès. Vous pouvez enregistrer.";
inline constexpr const char* STATUS_PRINTING_OFF = "Impression désactivée. Aucun ticket ne sera imprimé.";
inline constexpr const char* STATUS_TESTING = "Impression du ticket test en cours…";
inline constexpr const char* STATUS_TESTING_IMAGE = "Mode Image activé. Nouveau ticket test en cours…";
inline constexpr const char* STATUS_FAILED = "Le ticket test a échoué. Vérifiez l'imprimante puis réessayez.";
inline constexpr const char* STATUS_REJECTED = "Choisissez une autre imprimante, ou cochez « Pas d'imprimante ticket ».";
inline constexpr const char* SAVE_TOOLTIP_UNTESTED = "Imprimez d'abord un ticket test avec ces réglages.";

// Printer, text size (rounded to 2 decimals) and back-end of one test.
struct PrinterTriple {
    std::string printer{};
    double scale = 1.0;
    std::string backend{};

    bool operator==(const PrinterTriple&) const = default;
};

// The text size as compared: rounded to 2 decimals.
double rounded_scale(double scale);

// The printer the page means: the list's text without surrounding blanks, or the built-in default name.
std::string effective_printer_name(const std::string& list_text);

// The save button's rule: printing off, or the current triple equal to the last confirmed one.
bool save_allowed(bool no_printer, const PrinterTriple& current, const std::optional<PrinterTriple>& validated);

// The entries of the list (the built-in default name alone when there is no printer) and the index to make
// current: `prefer` when not empty, else `detected`, when the list holds exactly that text; else 0.
struct PrinterListing {
    std::vector<std::string> entries{};
    int current = 0;
};
PrinterListing printer_listing(const std::vector<std::string>& printers, const std::optional<std::string>& prefer,
                               const std::optional<std::string>& detected);

// The text of the failure box.
QString test_failure_text(const QString& printer, const QString& error);

class FirstRunPrinterPage final : public QWidget {
    Q_OBJECT

public:
    FirstRunPrinterPage(PrinterPageServices services, WizardPrompts prompts, QWidget* dialog, QWidget* parent = nullptr);

    // Fills the list from the spooler and preselects `prefer` (when not empty) or the detected printer.
    void load_printers(const std::optional<std::string>& prefer = std::nullopt);

    // The printer keys of the answer, as saving would set them.
    void fill_answer(settings::FirstRunResult& result) const;

    std::string current_printer() const;
    const std::string& backend() const { return backend_state_; }
    const std::optional<PrinterTriple>& last_validated() const { return last_validated_; }
    // True while a test runs.
    bool testing() const { return testing_; }

    QComboBox* printer_combo() const { return combo_printer_; }
    QPushButton* refresh_button() const { return btn_ref_; }
    QCheckBox* no_printer_box() const { return chk_no_printer_; }
    QDoubleSpinBox* scale_spin() const { return scale_spin_; }
    QPushButton* scale_minus_button() const { return btn_scale_minus_; }
    QPushButton* scale_plus_button() const { return btn_scale_plus_; }
    QLabel* status_label() const { return status2_; }
    QPushButton* back_button() const { return btn_back_; }
    QPushButton* test_button() const { return btn_test_; }
    QPushButton* save_button() const { return btn_save_; }

Q_SIGNALS:
    void back_requested();
    void save_requested();

private:
    PrinterTriple current_triple() const;
    void apply_backend_visibility();
    void invalidate_printer_test();
    void on_no_printer_toggled(bool checked);
    void set_test_controls_enabled(bool enabled);
    void start_test(const QString& status_text);
    void on_test_finished(bool ok, const QString& err);

    PrinterPageServices services_;
    WizardPrompts prompts_;
    QWidget* dialog_ = nullptr;

    std::vector<std::string> printers_;
    std::string backend_state_ = std::string(settings::PRINT_BACKEND_ESCPOS);
    std::optional<PrinterTriple> last_validated_;
    bool testing_ = false;

    QComboBox* combo_printer_ = nullptr;
    QPushButton* btn_ref_ = nullptr;
    QCheckBox* chk_no_printer_ = nullptr;
    QDoubleSpinBox* scale_spin_ = nullptr;
    QPushButton* btn_scale_minus_ = nullptr;
    QPushButton* btn_scale_plus_ = nullptr;
    std::vector<QWidget*> scale_widgets_;
    QLabel* status2_ = nullptr;
    QPushButton* btn_back_ = nullptr;
    QPushButton* btn_test_ = nullptr;
    QPushButton* btn_save_ = nullptr;
};

} // namespace velmora::ui
