#pragma once

// The Windows print spooler as the printing code uses it: the printer list, printer handles with their level-2
// information and job queue, and RAW print jobs. Every failing call throws `WinError` with its Win32 code.
// A `PrinterHandle` is closed (ClosePrinter) when it is destroyed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The DEVMODE fields the printing code reads and sets.
struct DevMode {
    int paper_size = 0;     // dmPaperSize; 0 is a custom size
    int paper_length = 0;   // dmPaperLength, tenths of a millimetre
    std::uint32_t fields = 0; // dmFields
};

inline constexpr std::uint32_t WIN_DM_PAPERSIZE = 0x2;
inline constexpr std::uint32_t WIN_DM_PAPERLENGTH = 0x4;

// GetPrinter level 2, the fields used here.
struct PrinterInfo2 {
    std::uint32_t status = 0;
    std::uint32_t attributes = 0;
    std::uint32_t jobs = 0; // cJobs
    std::optional<DevMode> devmode; // pDevMode, absent when the driver gives none
};

// EnumJobs level 1, the fields used here.
struct JobInfo1 {
    std::uint32_t job_id = 0;
    std::uint32_t status = 0;
    std::string document;
};

class PrinterHandle {
public:
    virtual ~PrinterHandle() = default;

    virtual PrinterInfo2 info2() = 0;
    // Jobs `first` .. `first + count - 1` of the queue (fewer when the queue is shorter).
    virtual std::vector<JobInfo1> enum_jobs(std::uint32_t first, std::uint32_t count) = 0;
    // SetJob(job, 0, nullptr, JOB_CONTROL_DELETE).
    virtual void delete_job(std::uint32_t job_id) = 0;

    // A RAW job: StartDocPrinter (level 1), StartPagePrinter, WritePrinter, EndPagePrinter, EndDocPrinter.
    virtual void start_doc(const std::string& doc_name, const std::string& datatype) = 0;
    virtual void start_page() = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual void end_page() = 0;
    virtual void end_doc() = 0;
};

class Spooler {
public:
    virtual ~Spooler() = default;

    // EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, level 1): printer names in spooler order.
    virtual std::vector<std::string> enum_printers() = 0;
    // GetDefaultPrinter, or nothing when there is none.
    virtual std::optional<std::string> default_printer() = 0;
    // OpenPrinter with default access.
    virtual std::unique_ptr<PrinterHandle> open_printer(const std::string& name) = 0;
};

// The spooler of this machine: winspool on Windows, the desk's folder spooler on the simulated desk.
std::shared_ptr<Spooler> make_spooler();

} // namespace velmora::platform
