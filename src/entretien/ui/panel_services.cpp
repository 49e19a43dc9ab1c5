#include "entretien/ui/panel_services.h"

#include <QWidget>

#include "entretien/pdf_ouverture.h"
#include "entretien/ui/pdf_avertissement.h"

namespace velmora::entretien {

PanelServices completer(PanelServices services)
{
    if (!services.messages) {
        services.messages = boites_qt();
    }
    if (!services.open) {
        services.open = [](const std::string& path, QWidget* parent) {
            return open_path(path, parent, pdf_hooks_poste_avec_boite());
        };
    }
    if (!services.print) {
        services.print = [](const std::string& path, QWidget* parent) {
            return print_path(path, parent, pdf_hooks_poste_avec_boite());
        };
    }
    if (!services.clock) {
        services.clock = std::make_shared<core::SystemClock>();
    }
    if (!services.mcisaac_pdf) {
        services.mcisaac_pdf = [](const FicheMcIsaac& data, const std::filesystem::path& out_dir) {
            return build_mcisaac_pdf(data, out_dir);
        };
    }
    if (!services.cystite_pdf) {
        services.cystite_pdf = [](const FicheCystite& data, const std::filesystem::path& out_dir) {
            return build_cystite_pdf(data, out_dir);
        };
    }
    if (!services.kit_ccr_pdf) {
        services.kit_ccr_pdf = [](const FicheKitCcr& data, const std::filesystem::path& out_dir) {
            return build_kit_ccr_pdf(data, out_dir);
        };
    }
    return services;
}

} // namespace velmora::entretien
