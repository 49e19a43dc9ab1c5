#include "trevalix/posologie_printer_status.h"

#include "core/values.h"

namespace velmora::trevalix {

namespace {

const std::string DISABLED = "Impression d'étiquettes désactivée sur ce poste";
const std::string NO_PRINTER = "Aucune imprimante d'étiquettes — cliquez sur l'engrenage pour en choisir une";

std::string printer_name(const nlohmann::json& settings)
{
    return core::py_text_unless_none(settings, "printer_name");
}

} // namespace

bool label_printing_enabled(const nlohmann::json& settings)
{
    if (!settings.is_object() || !settings.contains("enabled")) {
        return true;
    }
    return core::truthy(settings.at("enabled"));
}

PrinterStatus printer_status(const nlohmann::json& settings)
{
    if (!label_printing_enabled(settings)) {
        return {DISABLED, false};
    }
    const std::string name = printer_name(settings);
    if (name.empty()) {
        return {NO_PRINTER, false};
    }
    const auto slash = name.rfind('\\');
    return {slash == std::string::npos ? name : name.substr(slash + 1), true};
}

bool label_printing_possible(bool has_print_fn, const nlohmann::json& settings)
{
    return has_print_fn && !printer_name(settings).empty() && label_printing_enabled(settings);
}

} // namespace velmora::trevalix
