#include "app/install_report_inputs.h"

#include <utility>

#include "core/utf8_path.h"

namespace velmora::app {

void note_settings_refusal(settings::LoadConfigSteps& steps, std::optional<std::string>& failure)
{
    steps.first_run_not_saved = [tell = std::move(steps.first_run_not_saved), &failure] {
        failure = FIRST_RUN_ANSWERS_REFUSED;
        if (tell) {
            tell();
        }
    };
}

counter::InstallReportInputs install_report_inputs(const ProgramObjects& objects,
                                                   const counter::ZevevidazLocation& zevevidaz,
                                                   const std::optional<std::string>& integration_log)
{
    const counter::StationState& state = objects.state;
    const counter::PrinterValues printer = state.printer();
    counter::PlatformSummary platform = counter::current_platform_summary();
    counter::fill_current_screens(platform);
    return counter::InstallReportInputs {
        .has_ocr = objects.context.features.has_ocr,
        .ocr_import_error = objects.context.features.ocr_import_error,
        .product_db_path = counter::product_db_path(objects.context.bundle_dir),
        .wpharma_dir = state.identity().wpharma_dir,
        .lgo_version = state.identity().lgo_version,
        .zevevidaz_path = core::path_from_utf8(zevevidaz.windows_path),
        .zevevidaz_local_path = zevevidaz.local_path,
        .integration_log_path = integration_log ? std::optional<std::filesystem::path>(*integration_log) : std::nullopt,
        .printer_configured = printer.printer_name,
        .printer_calibrated = state.ticket_printer_calibrated(),
        .printing_enabled = printer.ticket_printing_enabled,
        .platform = std::move(platform),
        .log_failure = objects.context.log_file_failure ? objects.context.log_file_failure() : std::nullopt,
        .settings_failure = objects.context.settings_failure,
    };
}

} // namespace velmora::app
