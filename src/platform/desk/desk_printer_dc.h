#pragma once

// Printer device contexts of the folder spooler (see desk_spooler.h for the desk keys). The device capabilities
// come from the printer's "caps" in the desk; GetDeviceCaps(HORZSIZE) answers only after the printer's
// "paper_width_delay_s", as a dead network printer does. Every device context is recorded, with the calls made
// on it in order, as "gdi/<seq>.dc.json" in the printer's spool folder:
//   {"created_by": "create_printer_dc" | "create_dc",
//    "devmode": {"paper_size", "paper_length", "fields"} | null,       the DEVMODE given to create_dc
//    "calls": [{"call": "start_doc", "document": "Brevlin"}, {"call": "start_page"},
//              {"call": "draw_image", "image": "3-1.png", "rect": [x, y, width, height]},
//              {"call": "escape", "code": 19, "hex": "03001d5600", "result": 5},
//              {"call": "end_page"}, {"call": "end_doc"}],          a failed call also carries "error": <code>
//    "deleted": true}                                                    once DeleteDC has run
// The drawn images are saved as PNG files beside the record. Capability queries are not recorded.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desk/desk.h"
#include "platform/printer_dc.h"

namespace velmora::platform {

struct DcSessionRecord {
    int seq = 0;
    // The folder of the record and its images.
    std::filesystem::path folder;
    std::string created_by;
    std::optional<DevMode> devmode;
    std::vector<nlohmann::json> calls;
    bool deleted = false;

    // The "call" names in order.
    std::vector<std::string> call_names() const;
    // The document of the first StartDoc, or nothing when no job was started on it.
    std::optional<std::string> document() const;
    // The image of a "draw_image" call.
    std::filesystem::path image_path(const nlohmann::json& call) const;
};

// Recorded device contexts of a printer in the order they were created.
std::vector<DcSessionRecord> read_dc_sessions(const std::filesystem::path& spool_root, std::string_view printer_name);

class DeskPrinterDevices final : public PrinterDevices {
public:
    explicit DeskPrinterDevices(std::shared_ptr<const DeskSource> desk);

    std::unique_ptr<DeviceContext> create_printer_dc(const std::string& printer_name) override;
    std::unique_ptr<DeviceContext> create_dc(const std::string& printer_name, const DevMode& devmode) override;

private:
    std::shared_ptr<const DeskSource> desk_;
};

} // namespace velmora::platform
