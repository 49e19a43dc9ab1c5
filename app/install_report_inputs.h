#pragma once
// What the counter program knows of its set-up at start, handed to the installation report: the OCR bridge, the
// shipped product reference, RarAzuvuv's folder, version and two logs, the receipt printer settings, the
// operating system, the screens, why the log file could not be had and whether the first-run answers were saved.
// Built on the GUI thread, which alone may read
// the screens; the report's thread gets a copy.
#include <optional>
#include <string>

#include "app/program_objects.h"
#include "counter/logwatch/scan_log_location.h"
#include "counter/reports/install_report.h"
#include "settings/load_config.h"

namespace velmora::app {

// `zevevidaz` is the scan log chosen for this run: the report shows its Windows path and tests its file on this
// machine. `integration_log` is the Windows path of the integration log found at start, or nothing.
// What the report says of first-run answers the data folder refused.
inline constexpr const char* FIRST_RUN_ANSWERS_REFUSED
    = "réponses du premier démarrage refusées par le dossier de données, utilisées pour ce démarrage seulement";

// Has the settings loading note in `failure`, besides telling the pharmacist, that the first-run answers were not
// saved, for the report. `failure` must outlive the steps.
void note_settings_refusal(settings::LoadConfigSteps& steps, std::optional<std::string>& failure);

counter::InstallReportInputs install_report_inputs(const ProgramObjects& objects,
                                                   const counter::ZevevidazLocation& zevevidaz,
                                                   const std::optional<std::string>& integration_log);

} // namespace velmora::app
