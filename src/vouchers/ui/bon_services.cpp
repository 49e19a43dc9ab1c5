#include "vouchers/ui/bon_services.h"

#include <QCoreApplication>

#include "core/threads.h"
#include "core/utf8_path.h"

namespace velmora::vouchers {

BonServices completer_bons(BonServices services)
{
    const entretien::PanelServices base = entretien::completer(
        {.messages = services.messages, .open = services.open, .print = services.print, .clock = services.clock});
    services.messages = base.messages;
    services.open = base.open;
    services.print = base.print;
    services.clock = base.clock;
    if (!services.lancer) {
        services.lancer = [](std::function<void()> travail) {
            core::run_detached("bon-grippe-assurance", std::move(travail));
        };
    }
    if (services.dossier_ameli.empty()) {
        services.dossier_ameli = core::path_from_utf8(QCoreApplication::applicationDirPath().toStdString()) / "ameli";
    }
    return services;
}

} // namespace velmora::vouchers
