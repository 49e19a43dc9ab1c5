#pragma once

// What the first-run wizard's pages share: the wizard's colours, its message boxes and the printer page's access
// to the spooler and the printer.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "settings/wizard_test_ticket.h"

class QWidget;

namespace velmora::ui {

// The wizard's colours.
namespace wizard_palette {
inline constexpr const char* GREEN_DARK = "#0f4a2a";
inline constexpr const char* GREEN_MED = "#166534";
inline constexpr const char* GREEN_ACCENT = "#16a34a";
inline constexpr const char* GREEN_LIGHT = "#ecfdf5";
inline constexpr const char* GREEN_BORDER = "#86efac";
inline constexpr const char* BG = "#f8fafc";
inline constexpr const char* CARD = "#ffffff";
inline constexpr const char* BORDER = "#e5e7eb";
inline constexpr const char* TEXT_DARK = "#0f172a";
inline constexpr const char* TEXT_MED = "#334155";
} // namespace wizard_palette

// The modal message boxes of the wizard. Empty members take the QMessageBox forms; tests put scripted ones in
// their place.
struct WizardPrompts {
    // A warning box with an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning{};
    // A question box with Yes and No; true only for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask_yes_no{};

    // These prompts with each empty member replaced by its QMessageBox form.
    WizardPrompts completed() const;
};

// The printer page's access to the spooler and the printer; empty members take this machine's defaults.
struct PrinterPageServices {
    // The installed printers (local and connections) in spooler order; empty on any failure.
    std::function<std::vector<std::string>()> list_printers{};
    // The receipt printer that stands out, or nothing.
    std::function<std::optional<std::string>()> detect_printer{};
    // Prints the test ticket (printer name, text size, back-end); called on a worker thread, so it must own
    // everything it touches.
    std::function<settings::TestPrintResult(const std::string& printer, double scale, const std::string& backend)>
        print_test{};

    PrinterPageServices completed() const;
};

} // namespace velmora::ui
