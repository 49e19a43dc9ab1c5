#pragma once

// The printing library's only access to the print spooler: the printer list, RAW jobs, a printer's status and
// queue, the purge of stuck jobs and the paper width measured through the driver. The print service and the
// failure policy take a `SpoolerAccess` so that tests and other editions can put another one in its place.
// Log lines go to the logger "velmora" with the tag "[SPOOL]".

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer_dc.h"
#include "platform/spooler.h"

namespace velmora::ticket_printer {

// The spooler's status and job bits as winspool.h spells them, with the prefix WIN_ that no Windows macro has.
inline constexpr std::uint32_t WIN_PRINTER_STATUS_PAUSED = 1;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_ERROR = 2;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_PAPER_JAM = 0x8;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_PAPER_OUT = 0x10;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_PAPER_PROBLEM = 0x40;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_OFFLINE = 0x80;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_NOT_AVAILABLE = 0x1000;
inline constexpr std::uint32_t WIN_PRINTER_STATUS_DOOR_OPEN = 0x400000;
inline constexpr std::uint32_t ATTRIBUTE_WORK_OFFLINE = 0x400;
inline constexpr std::uint32_t PHYSICAL_STATUS_MASK = WIN_PRINTER_STATUS_PAPER_JAM | WIN_PRINTER_STATUS_PAPER_OUT
    | WIN_PRINTER_STATUS_PAPER_PROBLEM | WIN_PRINTER_STATUS_OFFLINE | WIN_PRINTER_STATUS_NOT_AVAILABLE
    | WIN_PRINTER_STATUS_DOOR_OPEN;
inline constexpr std::uint32_t WIN_JOB_STATUS_PAUSED = 1;
inline constexpr std::uint32_t WIN_JOB_STATUS_ERROR = 2;
inline constexpr std::uint32_t WIN_JOB_STATUS_BLOCKED_DEVQ = 0x200;
inline constexpr std::uint32_t STUCK_JOB_MASK = WIN_JOB_STATUS_ERROR | WIN_JOB_STATUS_BLOCKED_DEVQ;
inline const std::set<int> CONFIG_WIN_ERRORS = {2, 53, 66, 1722, 1723, 1801};

inline constexpr std::string_view DEFAULT_DOC_NAME = "Brevlin";
inline constexpr double DEFAULT_PAPER_WIDTH_TIMEOUT_S = 3.0;

// What `get_status` answers: 0 for whatever could not be read.
struct SpoolerStatus {
    std::uint32_t status = 0;
    std::uint32_t attributes = 0;
    std::uint32_t jobs = 0;
    std::uint32_t stuck_jobs = 0;

    bool operator==(const SpoolerStatus&) const = default;
};

// The Win32 error code carried by a failure, or nothing.
std::optional<int> win_error_code(const std::exception& error);
std::optional<int> win_error_code(const std::exception_ptr& error);

class SpoolerAccess {
public:
    virtual ~SpoolerAccess() = default;

    // Installed printers, local and connections, in spooler order; empty on failure. Never throws.
    virtual std::vector<std::string> list_printers() = 0;
    // Sends the bytes as one RAW job. Throws the error (platform::WinError) of the first step that failed.
    virtual void send_raw(const std::string& printer_name, std::string_view data,
        const std::string& doc_name = std::string(DEFAULT_DOC_NAME)) = 0;
    // Never throws.
    virtual SpoolerStatus get_status(const std::string& printer_name) = 0;
    // Number of stuck jobs deleted. Never throws.
    virtual int purge_stuck_jobs(const std::string& printer_name) = 0;
    // Paper width in millimetres, or nothing; waits at most `timeout_s`. Never throws.
    virtual std::optional<int> get_paper_width_mm(
        const std::string& printer_name, double timeout_s = DEFAULT_PAPER_WIDTH_TIMEOUT_S) = 0;
};

// The spooler access over the platform's spooler and printer devices.
class Winspool final : public SpoolerAccess {
public:
    Winspool(std::shared_ptr<platform::Spooler> spooler, std::shared_ptr<platform::PrinterDevices> devices);

    std::vector<std::string> list_printers() override;
    void send_raw(const std::string& printer_name, std::string_view data,
        const std::string& doc_name = std::string(DEFAULT_DOC_NAME)) override;
    SpoolerStatus get_status(const std::string& printer_name) override;
    int purge_stuck_jobs(const std::string& printer_name) override;
    std::optional<int> get_paper_width_mm(
        const std::string& printer_name, double timeout_s = DEFAULT_PAPER_WIDTH_TIMEOUT_S) override;

private:
    std::shared_ptr<platform::Spooler> spooler_;
    std::shared_ptr<platform::PrinterDevices> devices_;
};

// The spooler access of this machine: the folder spooler and its printer device contexts, reading the simulated
// desk named by VELMORA_SIM_DESK.
std::shared_ptr<SpoolerAccess> default_spooler_access();

} // namespace velmora::ticket_printer
