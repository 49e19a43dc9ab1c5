#pragma once

// The folder spooler: the print spooler stand-in of this machine. The printers, their state and their queues are
// described in the simulated desk (section "printers", read afresh at every call); what is printed is recorded as
// files under a spool folder so that tests and the demo can see it.
//
// Desk sections (every key optional):
//   "printers": {
//     "default_printer": "EPSON TM-T20III",
//     "fail": {"enum_printers": 1722},                 Win32 code thrown by EnumPrinters
//     "list": [                                         spooler order; names may be "\\server\share" connections
//       {"name": "EPSON TM-T20III",
//        "status": 0, "attributes": 0,                  raw PRINTER_STATUS_* and PRINTER_ATTRIBUTE_* bits
//        "jobs": [{"id": 7, "status": 2, "document": "x"}],   queued jobs before the recorded RAW jobs; an entry
//                                                       whose id is that of a recorded job sets its status
//        "caps": {"dpi_x": 203, "dpi_y": 203, "horzres": 576, "vertres": 136, "horzsize": 72,
//                 "physical_offset_x": 0, "physical_offset_y": 0, "physical_width": 640},
//        "devmode": true | false | {"paper_size": 256, "paper_length": 2000, "fields": 0},
//        "paper_width_delay_s": 2.0,                    GetDeviceCaps(HORZSIZE) answers after this delay
//        "escape_result": 1,                            what Escape answers (default: the input's length)
//        "fail": {"open": 1801, "info2": 5, "enum_jobs": 5, "delete_job": 5, "delete_job:7": 5,
//                 "start_doc": 5, "start_page": 5, "write": 5, "end_page": 5, "end_doc": 5,
//                 "create_printer_dc": 1801, "create_dc": 1801, "device_caps": 5, "device_caps:4": 5,
//                 "dc_start_doc": 5, "dc_start_page": 5, "draw_image": 5, "escape": 87,
//                 "dc_end_page": 5, "dc_end_doc": 5}}]},
//   "spooler": {"folder": "spool"}                      relative to the desk file's folder; default "spool" there
//
// A name the list does not hold (names compare without regard to ASCII case) fails OpenPrinter and CreateDC with
// ERROR_INVALID_PRINTER_NAME (1801).
//
// Spool folder layout, one folder per printer (its name percent-encoded, see `spool_folder_name`):
//   events.jsonl          one JSON object a line: {"event": "open"} / {"event": "close"} /
//                         {"event": "delete_job", "job_id": 1001}
//   raw/<seq>.job.json    a RAW job: {"job_id", "document", "datatype", "data_base64", "pages", "completed"};
//                         once completed (EndDocPrinter) it is queued with status 0 and id RAW_JOB_ID_BASE + seq
//   gdi/<seq>.dc.json     a printer device context and the calls made on it (see desk_printer_dc.h)
// A deleted job leaves the queue but its record stays.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desk/desk.h"
#include "platform/spooler.h"

namespace velmora::platform {

inline constexpr std::uint32_t RAW_JOB_ID_BASE = 1000;

// ---- the desk's description -------------------------------------------------------------------------------

struct DeskPrinterCaps {
    int dpi_x = 203;
    int dpi_y = 203;
    int horzres = 576;
    int vertres = 0; // 0 when the desk does not say
    int horzsize = 72;
    int physical_offset_x = 0;
    int physical_offset_y = 0;
    int physical_width = 0; // device pixels of the whole page width; 0 when the driver does not say
};

struct DeskJob {
    std::uint32_t id = 0;
    std::uint32_t status = 0;
    std::string document;
};

struct DeskPrinter {
    std::string name;
    std::uint32_t status = 0;
    std::uint32_t attributes = 0;
    std::vector<DeskJob> jobs;
    DeskPrinterCaps caps;
    std::optional<DevMode> devmode = DevMode{256, 2000, 0};
    double paper_width_delay_s = 0.0;
    std::optional<int> escape_result;
    // Call name -> Win32 code that the call throws.
    std::map<std::string, int, std::less<>> failures;

    // The code injected for `call`, or for `call:<detail>` when a detail is given (that one first).
    std::optional<int> failure(std::string_view call, std::optional<std::string_view> detail = {}) const;
};

struct DeskPrinters {
    std::vector<DeskPrinter> printers;
    std::optional<std::string> default_printer;
    std::map<std::string, int, std::less<>> failures;
    std::filesystem::path spool_root;

    // The printer of that name (ASCII case ignored), or null.
    const DeskPrinter* find(std::string_view name) const;
};

// Reads the sections "printers" and "spooler" of a desk; never throws. Entries without a text name are left out.
DeskPrinters parse_desk_printers(const Desk& desk);

// ---- the spool folder -------------------------------------------------------------------------------------

// The printer's folder name: ASCII letters, digits, '-', '_' and ' ' kept, every other byte as %XX.
std::string spool_folder_name(std::string_view printer_name);
std::filesystem::path printer_spool_folder(const std::filesystem::path& spool_root, std::string_view printer_name);

struct RawJobRecord {
    int seq = 0;
    std::uint32_t job_id = 0;
    std::string document;
    std::string datatype;
    std::string data;
    int pages = 0;
    bool completed = false;
};

struct SpoolEvent {
    std::string event;
    std::optional<std::uint32_t> job_id;
};

// Recorded RAW jobs of a printer in the order they were started.
std::vector<RawJobRecord> read_raw_jobs(const std::filesystem::path& spool_root, std::string_view printer_name);
// Recorded handle events of a printer in the order they happened.
std::vector<SpoolEvent> read_spool_events(const std::filesystem::path& spool_root, std::string_view printer_name);
// Opens less closes among the events: the printer handles still open.
int open_printer_handles(const std::vector<SpoolEvent>& events);

// The printer's queue as EnumJobs sees it: the desk's jobs, then the completed RAW jobs, less the deleted ones.
std::vector<JobInfo1> printer_queue(const DeskPrinter& printer, const std::filesystem::path& spool_root);

// Helpers shared by the folder spooler and the printer device contexts.
namespace spool_detail {
// Creates a new, empty "<seq><suffix>" file in `folder` and answers its sequence number (from 1).
int allocate_sequence(const std::filesystem::path& folder, std::string_view suffix);
void append_event(const std::filesystem::path& spool_root, std::string_view printer_name, const nlohmann::json& event);
// Throws WinError with the injected code of the call, if any.
void throw_if_injected(const DeskPrinter& printer, std::string_view call, std::optional<std::string_view> detail = {});
} // namespace spool_detail

// ---- the spooler ------------------------------------------------------------------------------------------

class DeskSpooler final : public Spooler {
public:
    explicit DeskSpooler(std::shared_ptr<const DeskSource> desk);

    std::vector<std::string> enum_printers() override;
    std::optional<std::string> default_printer() override;
    std::unique_ptr<PrinterHandle> open_printer(const std::string& name) override;

private:
    std::shared_ptr<const DeskSource> desk_;
};

} // namespace velmora::platform
