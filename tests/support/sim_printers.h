#pragma once

// Printers of the folder spooler for one test: a builder of the desk sections "printers" and "spooler" on a
// SimDesk, and readers of what the spooler recorded (RAW jobs, handle events, device contexts).
// Changes reach the desk file only through write(), as with SimDesk itself.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desk/desk_printer_dc.h"
#include "platform/desk/desk_spooler.h"
#include "support/sim_desk.h"

namespace velmora::testing {

struct SimJob {
    std::uint32_t id = 0;
    std::uint32_t status = 0;
    std::string document{};
};

struct SimPrinter {
    std::string name{};
    std::uint32_t status = 0;
    std::uint32_t attributes = 0;
    std::vector<SimJob> jobs{};
    platform::DeskPrinterCaps caps{};
    std::optional<platform::DevMode> devmode = platform::DevMode{256, 2000, 0};
    double paper_width_delay_s = 0.0;
    std::optional<int> escape_result{};
    // Call name (see desk_spooler.h) -> Win32 code.
    std::map<std::string, int> fail{};
};

class SimPrinters {
public:
    // The spool folder is "spool" in the desk's folder. `desk` must outlive this object.
    explicit SimPrinters(SimDesk& desk);

    // Appends a printer to the spooler's list; the reference stays valid while this object lives.
    SimPrinter& add(SimPrinter printer);
    // The printer of that name; throws std::out_of_range when there is none.
    SimPrinter& printer(const std::string& name);
    void set_default(std::optional<std::string> name);
    // Makes EnumPrinters fail with that code (nothing: succeed).
    void set_enum_failure(std::optional<int> code);

    // Puts both sections into the desk and writes the desk file; false on failure.
    bool write();
    nlohmann::json printers_section() const;

    std::filesystem::path spool_root() const;
    std::vector<platform::RawJobRecord> raw_jobs(const std::string& printer_name) const;
    std::vector<platform::SpoolEvent> events(const std::string& printer_name) const;
    // Printer handles opened and not closed.
    int open_handles(const std::string& printer_name) const;
    // Job ids deleted through SetJob, in order.
    std::vector<std::uint32_t> deleted_jobs(const std::string& printer_name) const;
    std::vector<platform::DcSessionRecord> dc_sessions(const std::string& printer_name) const;

private:
    SimDesk& desk_;
    std::deque<SimPrinter> printers_;
    std::optional<std::string> default_printer_;
    std::optional<int> enum_failure_;
};

} // namespace velmora::testing
