#include "app/posologie_label_wiring.h"

#include "platform/desk_printer_dc.h"
#include "ticket_printer/ticket_printer.h"

namespace velmora::app {

trevalix::LabelPrintHost label_print_host(settings::ConfigStore& config, std::shared_ptr<const core::Clock> clock)
{
    auto devices = std::make_shared<platform::DeskPrinterDevices>(std::make_shared<const platform::DeskSource>());
    return {.load_config = [&config]() -> nlohmann::json { return config.load_label_printer_settings(); },
            .spooler_printers = [] { return ticket_printer::list_printers(); },
            .label_io = std::make_shared<trevalix::DriverLabelIo>(std::move(devices)),
            .clock = std::move(clock)};
}

trevalix::ui::PosologiePrintServices posologie_print_services(std::shared_ptr<trevalix::LabelPrintServices> labels,
                                                              std::function<nlohmann::json()> branding,
                                                              trevalix::EventCounter on_event,
                                                              std::function<void(const nlohmann::json&)> saver,
                                                              std::shared_ptr<const core::Clock> clock)
{
    return {.print_fn = [labels](const nlohmann::json& request, const nlohmann::json& settings) -> nlohmann::json {
                return labels->print_label(request, settings);
            },
            .print_test_fn = [labels](const nlohmann::json& values) { labels->print_test(values); },
            .branding = std::move(branding),
            .on_event = std::move(on_event),
            .settings_saver = std::move(saver),
            .list_printers = [labels] { return labels->printers(); },
            .label_printers = [labels](const std::vector<std::string>& names) { return labels->label_printers(names); },
            .capacity_fn = [labels](const nlohmann::json& settings) -> nlohmann::json {
                return labels->capacity(settings);
            },
            .clock = std::move(clock)};
}

} // namespace velmora::app
