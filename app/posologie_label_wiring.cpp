#include "app/posologie_label_wiring.h"

#include "platform/printer_dc.h"
#include "ticket_printer/ticket_printer.h"

namespace velmora::app {

trevalix::LabelPrintHost label_print_host(settings::ConfigStore& config, std::shared_ptr<const core::Clock> clock)
{
    auto devices = platform::make_printer_devices();
    return {.load_config = [&config]() -> nlohmann::json { return config.load_label_printer_settings(); },
            .spooler_printers = [] { return ticket_printer::list_printers(); },
            .label_io = std::make_shared<trevalix::DriverLabelIo>(std::move(devices)),
            .clock = std::move(clock)};
}

} // namespace velmora::app
