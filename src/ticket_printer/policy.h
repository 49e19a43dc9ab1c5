#pragma once

// What happens after a ticket failed to print. A failure is classed from its Win32 error code and the spooler's
// view of the printer; a configuration problem offers the user one reconfiguration, a stuck queue gets one purge
// of its stuck jobs (each once per incident, an incident being the run of failures between two successful
// prints), and a retry is asked when that helped. Every give-up hands a diagnostic record to the reporter, at
// most one per error class per report window. Log lines go to the logger "velmora" with the tag "[POLICY]".
//
// The policy has no lock of its own: the print service calls it only while holding its print lock.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ticket_printer/winspool.h"

namespace velmora::ticket_printer::policy {

// Error classes.
inline constexpr std::string_view PHYSICAL = "physical"; // paper, cover, jam, offline: the printer itself
inline constexpr std::string_view CONFIG = "config";     // printer name or share not usable
inline constexpr std::string_view SPOOLER = "spooler";   // jobs stuck in the queue
inline constexpr std::string_view UNKNOWN = "unknown";   // anything else

// Answers of `on_failure`.
inline constexpr std::string_view ACTION_RETRY = "retry";
inline constexpr std::string_view ACTION_GIVE_UP = "give_up";

// Default anti-spam window of the diagnostics, seconds.
inline constexpr double REPORT_WINDOW_S = 1800.0;

// Characters of the failure text kept in a diagnostic.
inline constexpr std::size_t REPORT_MESSAGE_MAX_CHARS = 500;

// Receives one diagnostic record; may throw (the policy logs it and goes on).
using Reporter = std::function<void(const nlohmann::ordered_json& report)>;
// Asks the user for a new printer set-up; true when the configuration changed. May throw.
using ReconfigureCallback = std::function<bool()>;
// Seconds on a monotonic clock.
using MonotonicClock = std::function<double()>;

// The error class of a failure (`error` may be null) given the printer's spooler status (nothing counts as a
// status of zeros). A configuration error code wins over any status. Pure apart from reading the error code.
std::string_view classify(const std::exception* error, const std::optional<SpoolerStatus>& status);
std::string_view classify(const std::exception_ptr& error, const std::optional<SpoolerStatus>& status);

// The text of a failure as it is logged and reported: its what(), "None" for no error, "unknown error" for an
// exception that is not a std::exception. Invalid UTF-8 is replaced, so the text always serialises.
std::string failure_text(const std::exception_ptr& error);

// The diagnostic record handed to the reporter: "error_class", "printer_name", "backend", "win_error" (null when
// the failure has no Win32 code), "message" (first 500 characters of the failure text), "spooler_status",
// "spooler_attributes", "spooler_jobs", "spooler_stuck_jobs", in this order, then every entry of `app_info`
// (an object; anything else adds nothing), an entry of the same key replacing the value in place.
nlohmann::ordered_json make_print_error_report(std::string_view error_class, const std::exception_ptr& error,
    const std::string& printer_name, const std::string& backend, const SpoolerStatus& status,
    const nlohmann::ordered_json& app_info);

struct FailurePolicyOptions {
    // Empty: nothing is ever reported.
    Reporter reporter{};
    // Empty: a configuration failure always gives up.
    ReconfigureCallback reconfigure_cb{};
    // The spooler access asked for the status and the purge; null: default_spooler_access().
    std::shared_ptr<SpoolerAccess> io{};
    double report_window_s = REPORT_WINDOW_S;
    // Empty: the system's monotonic clock.
    MonotonicClock clock{};
};

class FailurePolicy {
public:
    explicit FailurePolicy(FailurePolicyOptions options = {});

    // After every print that reached the spooler or the driver: the incident is over.
    void on_success();

    // After every failed print: ACTION_RETRY or ACTION_GIVE_UP. Never throws for a reporter, callback or
    // spooler that fails.
    std::string_view on_failure(const std::exception_ptr& error, const std::string& printer_name,
        const std::string& backend, const nlohmann::ordered_json& app_info = nullptr);

    // The incident state, for the service's diagnostics and for tests.
    bool reconfig_used() const { return reconfig_used_; }
    bool purge_used() const { return purge_used_; }

private:
    void report(std::string_view error_class, const std::exception_ptr& error, const std::string& printer_name,
        const std::string& backend, const SpoolerStatus& status, const nlohmann::ordered_json& app_info);

    Reporter reporter_;
    ReconfigureCallback reconfigure_cb_;
    std::shared_ptr<SpoolerAccess> io_;
    double window_;
    MonotonicClock clock_;
    bool reconfig_used_ = false;
    bool purge_used_ = false;
    std::map<std::string, double, std::less<>> last_report_;
};

} // namespace velmora::ticket_printer::policy
