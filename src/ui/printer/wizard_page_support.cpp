#include "ui/printer/wizard_page_support.h"

#include "settings/printer_autodetect.h"
#include "ticket_printer/winspool.h"
#include "ui/shell/message_boxes.h"

namespace velmora::ui {

using namespace settings;

WizardPrompts WizardPrompts::completed() const
{
    WizardPrompts prompts = *this;
    if (!prompts.warning) {
        prompts.warning = &plain_warning;
    }
    if (!prompts.ask_yes_no) {
        prompts.ask_yes_no = &plain_question;
    }
    return prompts;
}

PrinterPageServices PrinterPageServices::completed() const
{
    PrinterPageServices services = *this;
    if (!services.list_printers) {
        services.list_printers = [] { return ticket_printer::default_spooler_access()->list_printers(); };
    }
    if (!services.detect_printer) {
        services.detect_printer = [] { return detect_receipt_printer(); };
    }
    if (!services.print_test) {
        services.print_test = [](const std::string& printer, double scale, const std::string& backend) {
            return print_test_ticket_cfg(printer, scale, backend);
        };
    }
    return services;
}

} // namespace velmora::ui
