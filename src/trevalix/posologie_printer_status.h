#pragma once

// Whether the POSOLOGIE tab can print with a label settings map, and the footer's printer status it shows.

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// The `enabled` entry of label settings: missing counts as on; false, zero, an empty text or null as off.
bool label_printing_enabled(const nlohmann::json& settings);

struct PrinterStatus {
    std::string text;
    bool ok = false;
};

// Switched off, no printer chosen, or the printer's name after its last backslash.
PrinterStatus printer_status(const nlohmann::json& settings);

// A print service is there, a printer is named and printing is on.
bool label_printing_possible(bool has_print_fn, const nlohmann::json& settings);

} // namespace velmora::trevalix
