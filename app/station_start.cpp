#include "app/station_start.h"

#include <QSysInfo>

#include "core/ascii.h"
#include "core/values.h"
#include "rarazuvuv/lgo_probe.h"
#include "settings/file/config_read.h"

namespace velmora::app {

StationProbes machine_probes()
{
    return StationProbes{
        .wpharma_version = [](const std::string& dir) { return rarazuvuv::wpharma_version(dir); },
        .installed_velmora_version = [] { return rarazuvuv::installed_velmora_version(); },
        .hostname = [] { return QSysInfo::machineHostName().toStdString(); },
    };
}

std::string loose_text(const nlohmann::ordered_json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return {};
    }
    return value.dump();
}

ProbedValues probe_station(const nlohmann::ordered_json& cfg, const StationProbes& probes)
{
    try {
        ProbedValues probed;
        const auto& dir = core::member_or_null(cfg, "wpharma_dir");
        probed.wpharma_dir = dir.is_string() ? dir.get<std::string>() : std::string();
        probed.lgo_version = probes.wpharma_version(probed.wpharma_dir);
        probed.velmora_version = probes.installed_velmora_version();
        probed.hostname = probes.hostname();
        return probed;
    } catch (...) {
        return ProbedValues{};
    }
}

namespace {

std::string station_backend(const nlohmann::ordered_json& value)
{
    std::string backend = value.is_string() ? value.get<std::string>() : std::string();
    if (backend.empty()) {
        return std::string(ticket_printer::BACKEND_ESCPOS);
    }
    return core::ascii_lower(backend);
}

} // namespace

counter::StationStart station_start_from_config(const nlohmann::ordered_json& cfg, const ProbedValues& probed,
                                                nlohmann::json ticket_branding, bool can_print)
{
    counter::StationStart start;
    // The updater reads the same three values through the same rules.
    start.identity.num_pharma = settings::pharmacy_number_of(cfg).value_or("");
    start.identity.pharmacy_id = settings::pharmacy_id_of(cfg).value_or("");
    start.identity.wpharma_dir = probed.wpharma_dir;
    start.identity.lgo_version = probed.lgo_version;
    start.identity.velmora_version = probed.velmora_version;
    start.identity.hostname = probed.hostname;

    const auto has = [&cfg](const char* key) { return cfg.is_object() && cfg.contains(key); };
    start.num_comptoir = settings::counter_number_of(cfg);

    counter::PrinterValues& printer = start.printer;
    printer.printer_name = has("printer_name") ? loose_text(cfg.at("printer_name"))
                                               : std::string(counter::PRINTER_NAME_DEFAULT);
    printer.ticket_printer_scale = has("ticket_printer_scale") ? core::to_float_or(cfg.at("ticket_printer_scale"), 1.0)
                                                               : 1.0;
    start.ticket_printer_calibrated = has("ticket_printer_calibrated")
        && core::truthy(cfg.at("ticket_printer_calibrated"));
    printer.ticket_printing_enabled = !has("ticket_printing_enabled") || core::truthy(cfg.at("ticket_printing_enabled"));
    printer.ticket_left_offset_mm = has("ticket_left_offset_mm")
        ? core::to_float_or(cfg.at("ticket_left_offset_mm"), 0.0)
        : 0.0;
    printer.print_backend = station_backend(core::member_or_null(cfg, "print_backend"));
    printer.can_print = can_print;
    start.same_basket_purge_ttl = has("same_basket_purge_ttl")
        ? core::to_int_or(cfg.at("same_basket_purge_ttl"), counter::SAME_BASKET_PURGE_TTL_DEFAULT)
        : counter::SAME_BASKET_PURGE_TTL_DEFAULT;
    start.ticket_branding = ticket_branding.is_object() ? std::move(ticket_branding) : nlohmann::json::object();
    start.cfg = nlohmann::json::parse(cfg.dump());
    return start;
}

} // namespace velmora::app
