#pragma once

// The answers of the first-run wizard, as the settings loading merges them into config.json.

#include <string>

#include "settings/config_util.h"

namespace velmora::settings {

// What the wizard hands back once saved.
struct FirstRunResult {
    bool accepted = false;
    // Both trimmed; the number as typed (leading zeros kept).
    std::string pharmacy_id{};
    std::string num_pharma{};
    int num_comptoir = 9;
    bool ticket_printing_enabled = true;
    // "" when printing is off.
    std::string printer_name{};
    double ticket_printer_scale = 1.0;
    bool ticket_printer_calibrated = false;
    std::string print_backend = std::string(PRINT_BACKEND_ESCPOS);

    bool operator==(const FirstRunResult&) const = default;
};

} // namespace velmora::settings
