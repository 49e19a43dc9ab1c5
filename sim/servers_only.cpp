/*
 * Prepares a scenario's session and servers but leaves the counter to be started by hand, printing
 * the shell command for it and, when the scenario has a release, one for the updater.
 * serve_without_counter builds the clock, the desk and the servers as its own locals, and
 * shell_command turns an environment, a program and a folder into text to paste. The printed
 * commands rely on those locals, which last until the stop function returns true.
 */
#include "sim/servers_only.h"

#include <chrono>
#include <thread>

#include "sim/session_clock.h"
#include "sim/sim_servers.h"

namespace velmora::sim {

namespace {

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text) {
        // Within single quotes the shell reads every character literally except the quote itself,
        // so a quote closes the string, adds an escaped one and reopens it: it's becomes
        // 'it'\''s'.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

} // namespace

std::string shell_command(const CounterProcess::Environment& environment, const std::filesystem::path& program,
                          const std::filesystem::path& working_dir)
{
    std::string command = working_dir.empty() ? "env" : "cd " + quoted(working_dir.string()) + " && env";
    // The unset variables go first because env stops reading options at the first NAME=value; a
    // later -u would be taken for the program to run.
    for (const auto& [name, value] : environment) {
        if (!value) {
            command += " -u " + name;
        }
    }
    for (const auto& [name, value] : environment) {
        if (value) {
            command += " \\\n    " + name + "=" + quoted(*value);
        }
    }
    return command + " \\\n    " + quoted(program.string());
}

CounterProcess::Environment updater_environment(const CounterDesk& desk)
{
    return {{"VELMORA_SIM_DESK", desk.desk_file().string()}, {"TMPDIR", desk.temp_dir().string()}};
}

std::filesystem::path updater_program(const std::filesystem::path& program)
{
    return program.parent_path() / "velmora_updater_wp";
}

std::vector<std::string> updater_arguments(const std::string& server)
{
    return {"--app", UPDATED_APPLICATION, "--server", server};
}

void serve_without_counter(const RunOptions& options, std::ostream& out, const std::function<bool()>& stop)
{
    // Loaded before anything is removed, so a scenario that throws here leaves the previous
    // session and pictures in place.
    const Scenario scenario = load_scenario(options.scenario_file);
    std::error_code ignored;
    std::filesystem::remove_all(options.out_dir / "session", ignored);
    std::filesystem::remove_all(options.out_dir / "pictures", ignored);
    const std::filesystem::path pictures = options.out_dir / "pictures";
    std::filesystem::create_directories(pictures);
    // Declared before the desk, whose callback holds a reference to it, and so destroyed after it.
    const SessionClock clock(scenario.clock ? session_start_of(*scenario.clock) : std::nullopt);
    CounterDesk desk(options.out_dir / "session", scenario.station, scenario.printer,
                           [&clock] { return clock.now(); });
    desk.install_program(scenario.release ? scenario.release->installed : DEFAULT_INSTALLED_RELEASE);
    const SimServers servers(scenario);

    out << "The servers of \"" << scenario.title << "\" answer, and the counter's session is in "
        << (options.out_dir / "session").string() << ".\nStart the counter there with:\n\n"
        << shell_command(counter_environment(options, desk, servers, pictures, clock.start()), options.program,
                         counter_working_dir(desk))
        << "\n\n";
    if (scenario.release) {
        std::string command = shell_command(updater_environment(desk), updater_program(options.program));
        // The arguments can simply be appended, since shell_command ends with the program.
        for (const std::string& argument : updater_arguments(servers.main_url())) {
            command += " " + quoted(argument);
        }
        out << "The main server offers release " << scenario.release->offered
            << " (installed: " << scenario.release->installed << "). Run the updater there with:\n\n"
            << command << "\n\nIts log is " << (desk.data_dir() / "logs" / "updater.log").string()
            << ", the commands it ran are in " << desk.command_record().string() << ".\n\n";
    }
    out << "Ctrl-C stops the servers." << std::endl;
    // Polled every 200 ms; an empty stop function would throw here.
    while (!stop()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace velmora::sim
