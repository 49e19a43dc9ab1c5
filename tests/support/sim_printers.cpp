#include "support/sim_printers.h"

#include <stdexcept>

namespace velmora::testing {

namespace {

nlohmann::json printer_json(const SimPrinter& printer)
{
    nlohmann::json jobs = nlohmann::json::array();
    for (const auto& job : printer.jobs) {
        jobs.push_back({{"id", job.id}, {"status", job.status}, {"document", job.document}});
    }
    const auto& caps = printer.caps;
    nlohmann::json entry = {{"name", printer.name}, {"status", printer.status}, {"attributes", printer.attributes},
        {"jobs", jobs},
        {"caps",
            {{"dpi_x", caps.dpi_x}, {"dpi_y", caps.dpi_y}, {"horzres", caps.horzres}, {"vertres", caps.vertres},
                {"horzsize", caps.horzsize},
                {"physical_offset_x", caps.physical_offset_x}, {"physical_offset_y", caps.physical_offset_y},
                {"physical_width", caps.physical_width}}},
        {"paper_width_delay_s", printer.paper_width_delay_s}, {"fail", printer.fail}};
    if (printer.devmode) {
        entry["devmode"] = {{"paper_size", printer.devmode->paper_size},
            {"paper_length", printer.devmode->paper_length}, {"fields", printer.devmode->fields}};
    } else {
        entry["devmode"] = false;
    }
    if (printer.escape_result) {
        entry["escape_result"] = *printer.escape_result;
    }
    return entry;
}

} // namespace

SimPrinters::SimPrinters(SimDesk& desk) : desk_(desk) {}

SimPrinter& SimPrinters::add(SimPrinter printer)
{
    printers_.push_back(std::move(printer));
    return printers_.back();
}

SimPrinter& SimPrinters::printer(const std::string& name)
{
    for (auto& printer : printers_) {
        if (printer.name == name) {
            return printer;
        }
    }
    throw std::out_of_range("no simulated printer named " + name);
}

void SimPrinters::set_default(std::optional<std::string> name)
{
    default_printer_ = std::move(name);
}

void SimPrinters::set_enum_failure(std::optional<int> code)
{
    enum_failure_ = code;
}

nlohmann::json SimPrinters::printers_section() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& printer : printers_) {
        list.push_back(printer_json(printer));
    }
    nlohmann::json section = {{"list", list}};
    if (default_printer_) {
        section["default_printer"] = *default_printer_;
    }
    if (enum_failure_) {
        section["fail"] = {{"enum_printers", *enum_failure_}};
    }
    return section;
}

bool SimPrinters::write()
{
    desk_.set_section("printers", printers_section());
    desk_.set_section("spooler", {{"folder", spool_root().string()}});
    return desk_.write();
}

std::filesystem::path SimPrinters::spool_root() const
{
    return desk_.folder() / "spool";
}

std::vector<platform::RawJobRecord> SimPrinters::raw_jobs(const std::string& printer_name) const
{
    return platform::read_raw_jobs(spool_root(), printer_name);
}

std::vector<platform::SpoolEvent> SimPrinters::events(const std::string& printer_name) const
{
    return platform::read_spool_events(spool_root(), printer_name);
}

int SimPrinters::open_handles(const std::string& printer_name) const
{
    return platform::open_printer_handles(events(printer_name));
}

std::vector<std::uint32_t> SimPrinters::deleted_jobs(const std::string& printer_name) const
{
    std::vector<std::uint32_t> ids;
    for (const auto& event : events(printer_name)) {
        if (event.event == "delete_job" && event.job_id) {
            ids.push_back(*event.job_id);
        }
    }
    return ids;
}

std::vector<platform::DcSessionRecord> SimPrinters::dc_sessions(const std::string& printer_name) const
{
    return platform::read_dc_sessions(spool_root(), printer_name);
}

} // namespace velmora::testing
