#include "trevalix/controller_labels.h"

#include "trevalix/controller_core.h"
#include "trevalix/label_services.h"

namespace velmora::trevalix {

PosologieServices posologie_services(const std::shared_ptr<TrevalixCore>& core)
{
    const PosologieHost& host = core->options().posologie;
    PosologieServices services;
    services.identity_provider = [core] {
        const DisplayNames names = core->identity().display_names();
        return std::make_pair(names.nom, names.prenom);
    };
    services.lines_provider = [core] { return nlohmann::json(core->sale().vue()); };
    services.printer_settings_provider = [load = host.load_config] {
        return nlohmann::json(load_label_settings(load).to_json());
    };
    services.printer_settings_saver = host.save_label_settings;
    services.list_printers = [list = host.list_printers] { return installed_printers(list); };
    services.label_printers = [](const std::vector<std::string>& names) { return detect_label_printers(names); };
    services.branding_provider = host.branding;
    services.on_event = [core](const std::string& name) { core->event(name); };
    services.save_y = host.save_y;
    services.load_y = host.load_y;
    label_layout_services(services, host);
    return services;
}

void label_layout_services(PosologieServices& /*services*/, const PosologieHost& /*host*/)
{
}

} // namespace velmora::trevalix
