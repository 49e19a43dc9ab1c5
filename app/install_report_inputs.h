#pragma once
// What the counter program knows of its set-up at start, handed to the installation report: the OCR bridge, the
// shipped product reference, RarAzuvuv's folder, version and two logs, the receipt printer settings, the
// operating system, the screens, and why the log file could not be had. Built on the GUI thread, which alone may read
// the screens; the report's thread gets a copy.
#include <optional>
#include <string>

#include "app/program_objects.h"
#include "counter/logwatch/scan_log_location.h"
#include "counter/reports/install_report.h"

namespace velmora::app {

// `zevevidaz` is the scan log chosen for this run: the report shows its Windows path and tests its file on this
// machine. `integration_log` is the Windows path of the integration log found at start, or nothing.
counter::InstallReportInputs install_report_inputs(const ProgramObjects& objects,
                                                   const counter::ZevevidazLocation& zevevidaz,
                                                   const std::optional<std::string>& integration_log);

} // namespace velmora::app
