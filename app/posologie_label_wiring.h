#pragma once

// The label printing of the POSOLOGIE tab over the program's objects: the label services read the workstation's
// `label_*` settings, enumerate the spooler's printers and reach the label printer's driver; the printing side
// of the tab's controller gets them as callables that hold the services by shared ownership (its "label-print"
// workers call them), with the host's branding, statistics and settings writer.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "settings/config_util.h"
#include "trevalix/label_print_services.h"
#include "trevalix/ui/posologie_printing.h"

namespace velmora::app {

// The host side of the label services: the stored label settings of `config` (which must outlive them), the
// spooler's printers and the driver's device contexts of this machine.
trevalix::LabelPrintHost label_print_host(settings::ConfigStore& config, std::shared_ptr<const core::Clock> clock);

// The printing side's services bound to `labels`; `branding`, `on_event` and `saver` are the host's and may be
// empty.
trevalix::ui::PosologiePrintServices posologie_print_services(std::shared_ptr<trevalix::LabelPrintServices> labels,
                                                              std::function<nlohmann::json()> branding,
                                                              trevalix::EventCounter on_event,
                                                              std::function<void(const nlohmann::json&)> saver,
                                                              std::shared_ptr<const core::Clock> clock);

} // namespace velmora::app
