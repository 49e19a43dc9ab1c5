#include "counter/station/station_payloads.h"

#include "counter/station/settings_poll.h"

namespace velmora::counter {

StationFacts station_facts_of(const StationState& state)
{
    const StationInfo& identity = state.identity();
    return {
        .pharmacy_id = identity.pharmacy_id,
        .num_pharma = identity.num_pharma,
        .num_comptoir = state.num_comptoir(),
        .velmora_version = identity.velmora_version,
        .lgo_version = identity.lgo_version,
        .hostname = identity.hostname,
    };
}

std::string printing_payload_of(const StationState& state, const PrinterInventory& inventory)
{
    const PrinterValues printer = state.printer();
    return printing_payload(printer.ticket_printing_enabled, printer.printer_name, inventory.local_printer_names());
}

std::string lan_servers_payload_of(StationState& state)
{
    return lan_servers_payload(state.last_election().last());
}

} // namespace velmora::counter
