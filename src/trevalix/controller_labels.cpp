#include "trevalix/controller_labels.h"

#include "trevalix/controller_core.h"
#include "trevalix/label_print_services.h"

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
    services.printer_settings_saver = host.save_label_settings;
    services.branding_provider = host.branding;
    services.on_event = [core](const std::string& name) { core->event(name); };
    services.save_y = host.save_y;
    services.load_y = host.load_y;
    label_layout_services(services, host);
    return services;
}

void label_layout_services(PosologieServices& services, const PosologieHost& host)
{
    if (!host.labels.label_io) {
        return;
    }
    const auto labels = std::make_shared<LabelPrintServices>(host.labels);
    services.printer_settings_provider = [labels] { return nlohmann::json(labels->label_settings()); };
    services.list_printers = [labels] { return labels->printers(); };
    services.label_printers = [labels](const std::vector<std::string>& names) { return labels->label_printers(names); };
    services.capacity_fn = [labels](const nlohmann::json& settings, const std::string& medicament,
                                    const std::string& patient) { return labels->capacity(settings, medicament, patient); };
    services.capacity_fixed_fn = [labels](const nlohmann::json& settings) { return labels->capacity(settings); };
    services.plan_fn = [labels](const nlohmann::json& settings, const std::string& medicament,
                                const std::string& patient, const std::string& posologie) {
        return nlohmann::json(labels->plan(settings, medicament, patient, posologie));
    };
    services.print_fn = [labels](const nlohmann::json& spec, const nlohmann::json& settings) {
        return nlohmann::json(labels->print_label(spec, settings));
    };
    services.print_test_fn = [labels](const nlohmann::json& settings) { labels->print_test(settings); };
    services.watch_geometry = [labels](std::function<void()> listener) {
        labels->set_geometry_listener(std::move(listener));
    };
}

} // namespace velmora::trevalix
