#pragma once

// The label printing of the POSOLOGIE tab over the program's objects: the label services read the workstation's
// `label_*` settings, enumerate the spooler's printers and reach the label printer's driver.

#include <memory>

#include "core/clock.h"
#include "settings/config_util.h"
#include "trevalix/label_print_services.h"

namespace velmora::app {

// The host side of the label services: the stored label settings of `config` (which must outlive them), the
// spooler's printers and the driver's device contexts of this machine.
trevalix::LabelPrintHost label_print_host(settings::ConfigStore& config, std::shared_ptr<const core::Clock> clock);

} // namespace velmora::app
