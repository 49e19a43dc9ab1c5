#pragma once
// One run of a scenario: a fresh counter session and servers, the real velmora_wp started on them, the steps
// played in order (each waiting, when it says so, for the counter's log to show what a person would see; the
// first wait that does not come true ends the steps), a readable timeline of what the counter saw, asked,
// showed and printed, a picture of every window it showed and of every ticket it printed, then the counter
// asked to quit and the identity check over what it left, what it wrote meanwhile in the session and outside it,
// and what it sent (the counter runs in the session's home, traced on its sends where strace may trace). An
// interruption ends the steps (or the keep-running wait) the same way: the counter is still asked to quit and checked.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QDateTime>

#include "fakes/fake_server.h"
#include "platform/folders.h"
#include "sim/counter_desk.h"
#include "sim/counter_process.h"
#include "sim/display_choice.h"
#include "sim/printed_ticket.h"
#include "sim/scenario.h"
#include "sim/sim_servers.h"

namespace velmora::sim {

struct RunOptions {
    std::filesystem::path scenario_file{};
    // Emptied, then holds "session" (the desk, the data folder, RarAzuvuv's folder) and "pictures".
    std::filesystem::path out_dir{};
    std::filesystem::path program{};
    // velmora_sim_subreaper, through which the counter runs so that what it leaves running stays below it; when
    // empty, the counter runs without it (the timeline says so).
    std::filesystem::path subreaper {};
    // The files shipped beside the program (VELMORA_DATA_DIR).
    std::filesystem::path bundle_dir{};
    // The counter's QT_QPA_PLATFORM (see counter_platform); nothing leaves the variable unset for the counter.
    std::optional<std::string> counter_platform = std::string(HEADLESS_PLATFORM);
    // Leave the counter running after the last step, until it is closed.
    bool keep_running = false;
    // Asked between two reads of the counter; once true, the run ends as described above. Never when empty.
    std::function<bool()> interrupted{};
    // How many interrupts have come: one more than had come when the run stopped playing ends the identity check
    // where it is (what it has not read is unchecked) and the run as interrupted. Never when empty.
    std::function<std::size_t()> interrupts {};
    // Where the timeline is written; nowhere when null.
    std::ostream* timeline = nullptr;
};

struct RunReport {
    std::string title{};
    bool started = false;
    // The waits of the steps that did not come true, as "step N: <text>".
    std::vector<std::string> missed{};
    // The run was interrupted before its last step was done, or during its identity check.
    bool interrupted = false;
    bool alive_at_end = false;
    int exit_code = -1;
    std::vector<PrintedTicket> tickets{};
    // Class names of the windows shown, in order, and every picture written (windows then tickets).
    std::vector<std::string> windows_shown{};
    std::vector<std::filesystem::path> pictures{};
    std::vector<fakes::RecordedRequest> main_requests{};
    std::vector<fakes::RecordedRequest> hds_requests{};
    // Every request of the eligibility server, and how many of them asked for a patient's eligibilities.
    std::vector<fakes::RecordedRequest> eligibility_requests{};
    std::size_t eligibility_queries = 0;
    std::vector<std::string> leaks{};
    // What the identity check could not look into (what the system told of writes was lost, a file not read to its
    // end in time): the check fails as when it finds her.
    std::vector<std::string> unchecked {};
    // The documents opened or printed through the desk's shell, as "open <folder>" or "print <folder>" (the
    // folder from the session's root).
    std::vector<std::string> shell_documents {};
    // The entries made or changed outside the session during the run (by the counter or by another program).
    std::vector<std::filesystem::path> outside_changes {};
    std::string program_output{};
    std::filesystem::path data_dir{};

    bool succeeded() const
    {
        return started && missed.empty() && !interrupted && identity_checked() && exit_code == 0 && alive_at_end;
    }
    // The identity check looked everywhere and found her nowhere she must not be.
    bool identity_checked() const { return leaks.empty() && unchecked.empty(); }
};

// The counter's environment for a session: its desk, the shipped files, the servers' addresses and token, the
// folder of its windows' pictures, its Qt platform, the session's runtime folder (but on a display, whose sockets
// are in the inherited one), the session's temporary folder, and with a clock start libfaketime's calendar starting
// there (when the library is installed). `inherited` is the simulation's own environment.
CounterProcess::Environment
counter_environment(const RunOptions& options, const CounterDesk& desk, const SimServers& servers,
                    const std::filesystem::path& pictures, const std::optional<QDateTime>& clock_start = std::nullopt,
                    const platform::EnvironmentLookup& inherited = platform::process_environment());
// The folder the counter runs in on `desk`: the session's home, so that a file written by a relative path lands in
// the session.
std::filesystem::path counter_working_dir(const CounterDesk& desk);

// The variable by which a slower build of the counter (a sanitizer's: scripts/sanitize.sh) stretches the time-outs
// of the steps, and the factor it gives: a whole number from 1 to 10, 1 when unset or anything else. A wait that
// never comes true still ends, only later.
inline constexpr const char* WAIT_SCALE_VARIABLE = "VELMORA_SIM_WAIT_SCALE";
int wait_scale_of(const std::optional<std::string>& value);

// The variable by which a run turns the loopback trace off ("off"): the address run's, since LeakSanitizer cannot
// run in a traced program. The timeline then says the counter's loopback sends were not traced.
inline constexpr const char* LOOPBACK_TRACE_VARIABLE = "VELMORA_SIM_LOOPBACK_TRACE";
bool loopback_trace_wanted(const std::optional<std::string>& value);

// What the run came to, in one sentence: played to its end; played, but the identity check failed (it found her, or
// could not look everywhere); or not played as written (and whether the identity check failed too). With
// `keep_running`, steps that did not all play are not held against it.
std::string run_verdict(const RunReport& report, bool keep_running);

// Plays the scenario; throws ScenarioError for a scenario that cannot be read and std::runtime_error when the
// session cannot be built. A counter that fails is reported, not thrown.
RunReport run_scenario(const RunOptions& options);

} // namespace velmora::sim
