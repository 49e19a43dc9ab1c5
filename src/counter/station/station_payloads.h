#pragma once

// The announcement's and the poll's readings of the running state, so that `main` hands them over as sources:
// the station values, the printing status over the printer inventory, and the last election's server list.
// Each is read at the moment of the call.

#include <string>

#include "counter/station/printer_inventory.h"
#include "counter/station/station_facts.h"
#include "counter/station/station_state.h"

namespace velmora::counter {

StationFacts station_facts_of(const StationState& state);

// `_printing_payload` over the running printer values and the inventory.
std::string printing_payload_of(const StationState& state, const PrinterInventory& inventory);

// `_lan_servers_payload` over the last election the running state remembers.
std::string lan_servers_payload_of(StationState& state);

} // namespace velmora::counter
